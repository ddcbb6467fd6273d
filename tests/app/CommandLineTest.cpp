// korvale's command line: every option, in both spellings, and the lines it refuses.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TCommandLine Parse(std::initializer_list<const char *> args) {
    QStringList list;
    for (const char *a : args)
        list << QString::fromUtf8(a);
    return ParseCommandLine(list);
}

TStartOptions Options(QString port, int baud, bool connect, QString play, QString open) {
    TStartOptions o;
    o.Port = std::move(port);
    o.Baud = baud;
    o.Connect = connect;
    o.PlayFile = std::move(play);
    o.OpenFile = std::move(open);
    return o;
}

}  // namespace

TEST(CommandLine, NoArgumentsStartsTheWindowWithNothingSet) {
    const TCommandLine cl = Parse({});
    EXPECT_EQ(cl.Action, TCommandAction::Start);
    EXPECT_EQ(cl.Options, TStartOptions());
    EXPECT_TRUE(cl.Error.isEmpty());
}

// Both orders and both spellings must give the same options, so the parser cannot depend on where
// an option stands or on whether its value follows '=' or comes as the next argument.
TEST(CommandLine, EveryOptionWithItsValueAfterItOrAfterEquals) {
    const TStartOptions device = Options("/dev/ttyUSB0", 921600, true, "", "");
    for (const TCommandLine &cl : {Parse({"--port", "/dev/ttyUSB0", "--baud", "921600", "--connect"}),
                                   Parse({"--connect", "--baud=921600", "--port=/dev/ttyUSB0"})}) {
        ASSERT_EQ(cl.Action, TCommandAction::Start) << cl.Error.toStdString();
        EXPECT_EQ(cl.Options, device);
    }

    // Values are taken as they are: spaces, '=' inside, a leading '-' after '='.
    const TCommandLine play = Parse({"--play", "my recording=1.bin", "--port", "SIM"});
    ASSERT_EQ(play.Action, TCommandAction::Start) << play.Error.toStdString();
    // A baud of 0 here means no --baud was given; --play with a port but without --connect is
    // accepted.
    EXPECT_EQ(play.Options, Options("SIM", 0, false, "my recording=1.bin", ""));
    // After '=' a value starting with '-' is kept as a file name, whereas the same text as a
    // separate argument would be taken for an option (see the "-5" cases below).
    const TCommandLine open = Parse({"--open=-dash.txt", "--baud", "115200"});
    ASSERT_EQ(open.Action, TCommandAction::Start) << open.Error.toStdString();
    EXPECT_EQ(open.Options, Options("", 115200, false, "", "-dash.txt"));
}

// Help outranks version, and both outrank any error elsewhere on the line.
TEST(CommandLine, HelpThenVersionWinOverEverythingElse) {
    EXPECT_EQ(Parse({"--help"}).Action, TCommandAction::ShowHelp);
    EXPECT_EQ(Parse({"--version"}).Action, TCommandAction::ShowVersion);
    EXPECT_EQ(Parse({"--version", "--help"}).Action, TCommandAction::ShowHelp);
    // An unknown option and a --port with no value would each fail on their own, yet --help still
    // wins.
    EXPECT_EQ(Parse({"--bogus", "--port", "--help"}).Action, TCommandAction::ShowHelp);
    EXPECT_EQ(Parse({"--play", "a", "--open", "b", "--version"}).Action, TCommandAction::ShowVersion);
    // Only as an argument of its own: as the value after '=' it is a file name.
    const TCommandLine asValue = Parse({"--open=--help"});
    EXPECT_EQ(asValue.Action, TCommandAction::Start);
    EXPECT_EQ(asValue.Options.OpenFile, "--help");
}

// The accepted range is 1 to 2147483647, and leading zeros are allowed, so "0460800" reads as
// 460800.
TEST(CommandLine, BaudIsAWholeNumberFromOneToTheLargestInt) {
    const std::vector<std::pair<const char *, int>> good = {
        {"1", 1}, {"460800", 460800}, {"0460800", 460800}, {"2147483647", 2147483647}};
    for (const auto &[text, baud] : good) {
        const TCommandLine cl = Parse({"--baud", text});
        ASSERT_EQ(cl.Action, TCommandAction::Start) << text << ": " << cl.Error.toStdString();
        EXPECT_EQ(cl.Options.Baud, baud) << text;
    }
    // These are refused: zero, values past the largest int, a sign, trailing letters, an exponent,
    // surrounding spaces, full-width digits and hex. Each error must name both the option and the
    // offending text.
    for (const char *text : {"0", "000", "2147483648", "99999999999999999999", "+5", "12a", "4.6e5",
                             " 460800", "460800 ", "１２", "0x10"}) {
        const TCommandLine cl = Parse({"--baud", text});
        EXPECT_EQ(cl.Action, TCommandAction::Fail) << text;
        EXPECT_TRUE(cl.Error.contains("--baud")) << text;
        EXPECT_TRUE(cl.Error.contains(QString::fromUtf8(text))) << text;
    }
    // A negative speed reads as a missing value: "-5" is taken for an option.
    EXPECT_EQ(Parse({"--baud", "-5"}).Action, TCommandAction::Fail);
    // The '=' spelling of a negative speed is refused as well.
    EXPECT_EQ(Parse({"--baud=-5"}).Action, TCommandAction::Fail);
}

// Each line must fail, and its error must contain the named argument: an unknown or single-dash
// option, a bare positional argument, a missing or empty value, a value given to a flag, any
// duplicate option, --play and --open together or either with --connect, and --connect without
// --port.
TEST(CommandLine, BadLinesFailNamingWhatIsWrong) {
    struct TCase {
        std::initializer_list<const char *> Args;
        const char *Named;  // the error names this
    };
    const TCase cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--bogus=1"}, "--bogus"},
        {{"-p", "SIM"}, "-p"},
        {{"-"}, "-"},
        {{"--"}, "--"},
        {{"/dev/ttyUSB0"}, "/dev/ttyUSB0"},
        {{"--port", "SIM", "extra"}, "extra"},
        {{"--port"}, "--port"},
        {{"--port", "--connect"}, "--port"},
        {{"--port="}, "--port"},
        {{"--baud"}, "--baud"},
        {{"--play"}, "--play"},
        {{"--open", ""}, "--open"},
        {{"--connect=yes", "--port", "SIM"}, "--connect"},
        {{"--port", "SIM", "--port", "COM3"}, "--port"},
        {{"--port=SIM", "--port=SIM"}, "--port"},
        {{"--play", "a", "--play", "b"}, "--play"},
        {{"--connect", "--port", "SIM", "--connect"}, "--connect"},
        {{"--play", "rec.bin", "--open", "t.txt"}, "--open"},
        {{"--port", "SIM", "--connect", "--play", "rec.bin"}, "--play"},
        {{"--port", "SIM", "--connect", "--open", "t.txt"}, "--open"},
        {{"--connect"}, "--port"},
        {{"--connect", "--baud", "460800"}, "--port"},
    };
    // The arguments are joined with spaces only to label a failure with the line that caused it.
    for (const TCase &c : cases) {
        QStringList args;
        for (const char *a : c.Args)
            args << QString::fromUtf8(a);
        const TCommandLine cl = ParseCommandLine(args);
        EXPECT_EQ(cl.Action, TCommandAction::Fail) << args.join(' ').toStdString();
        EXPECT_TRUE(cl.Error.contains(QString::fromUtf8(c.Named)))
            << args.join(' ').toStdString() << " -> " << cl.Error.toStdString();
        // Errors must stay on a single line.
        EXPECT_FALSE(cl.Error.contains('\n')) << cl.Error.toStdString();
    }
}

// The usage text must name every option and the rules between them, including the exit code for a
// bad line, and fit 80 columns.
TEST(CommandLine, TheUsageNamesEveryOptionAndTheRulesBetweenThem) {
    const QString usage = CommandLineUsage();
    EXPECT_TRUE(usage.startsWith("Usage: korvale "));
    EXPECT_TRUE(usage.endsWith('\n'));
    for (const char *option :
         {"--port DEVICE", "--baud N", "--connect", "--play FILE", "--open FILE", "--help", "--version",
          "needs --port", "exclude each other", "2 for a bad command line"})
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
    // The trailing newline leaves an empty last piece after the split, which passes the width
    // check.
    for (const QString &line : usage.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

// --workspace: several --port, each a module in order; without it a second --port is
// still refused.
TEST(CommandLine, WorkspaceTakesSeveralPorts) {
    // The first --port fills Port, and each later one is appended to MorePorts in order, whichever
    // spelling it uses.
    const TCommandLine cl = Parse({"--workspace", "--port", "A", "--port=B", "--port", "SIM", "--connect"});
    ASSERT_EQ(cl.Action, TCommandAction::Start) << cl.Error.toStdString();
    EXPECT_TRUE(cl.Options.Workspace);
    EXPECT_EQ(cl.Options.Port, "A");
    EXPECT_EQ(cl.Options.MorePorts, QStringList({"B", "SIM"}));
    EXPECT_TRUE(cl.Options.Connect);

    // --workspace alone starts with no port, and it is not refused the way --connect without
    // --port is.
    const TCommandLine one = Parse({"--workspace"});
    ASSERT_EQ(one.Action, TCommandAction::Start);
    EXPECT_TRUE(one.Options.Workspace);
    EXPECT_TRUE(one.Options.Port.isEmpty());

    // These fail: a second --port without --workspace, a repeated --workspace, and a value given
    // to the --workspace flag.
    for (const TCommandLine &bad : {Parse({"--port", "A", "--port", "B"}),
                                    Parse({"--workspace", "--workspace"}), Parse({"--workspace=1"})}) {
        EXPECT_EQ(bad.Action, TCommandAction::Fail);
        EXPECT_FALSE(bad.Error.isEmpty());
    }
    EXPECT_TRUE(CommandLineUsage().contains("--workspace"));
}

// --visible: a device or a whole pipeline (one argument, spaces and '!' included), in
// both spellings; refused without a value, twice, or with --workspace.
TEST(CommandLine, VisibleNamesTheCamera) {
    // The pipeline holds spaces, '=' and '!', yet it is one argument and must come back unchanged.
    const QString pipeline = QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320");
    // ParseCommandLine is called directly where the argument is already a QString, instead of
    // going through the UTF-8 helper.
    for (const auto &[cl, expected] : std::vector<std::pair<TCommandLine, QString>>{
             {Parse({"--visible", "/dev/video0"}), "/dev/video0"},
             {Parse({"--visible=/dev/video2", "--port", "SIM"}), "/dev/video2"},
             {ParseCommandLine({QStringLiteral("--visible"), pipeline}), pipeline},
             {ParseCommandLine({QStringLiteral("--visible=") + pipeline, QStringLiteral("--open"),
                                QStringLiteral("f.txt")}),
              pipeline},
         }) {
        ASSERT_EQ(cl.Action, TCommandAction::Start) << cl.Error.toStdString();
        EXPECT_EQ(cl.Options.Visible, expected);
    }
    // These are refused: no value, an empty value after '=', an option where the value should be,
    // the option twice, use with --workspace, and a value of only a space. Each error must name
    // --visible.
    for (const TCommandLine &bad :
         {Parse({"--visible"}), Parse({"--visible="}), Parse({"--visible", "--port", "SIM"}),
          Parse({"--visible", "/dev/video0", "--visible", "/dev/video1"}),
          Parse({"--workspace", "--visible", "/dev/video0"}), Parse({"--visible= "})}) {
        EXPECT_EQ(bad.Action, TCommandAction::Fail);
        EXPECT_TRUE(bad.Error.contains("--visible")) << bad.Error.toStdString();
    }
    // The usage shows that the value may be a device or a pipeline.
    EXPECT_TRUE(CommandLineUsage().contains("--visible DEVICE|PIPELINE"));
}
