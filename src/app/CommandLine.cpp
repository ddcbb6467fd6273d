/*
 * Turns the program's argument list into a TCommandLine: an answer (help or version), a failure
 * carrying one sentence, or the start options. ParseCommandLine looks every argument up in the
 * kOptions table and reads them in a single pass. It splits "--name=value" or takes the next
 * argument as the value, and fills TStartOptions as it goes. After the pass it checks the chosen
 * options against each other. Each error returns at once through Failure, so only the first
 * problem found is reported. CommandLineUsage returns the text that main prints after --help and
 * after a failure.
 */
#include "app/CommandLine.h"

#include <limits>

namespace {

// A Flag must appear without "=", and a Value option needs a non-empty value.
enum class TOptionKind { Flag, Value };

struct TOptionSpec {
    const char *Name;
    TOptionKind Kind;
    const char *ValueName;  // as the usage names it
};

// --help and --version are listed although ParseCommandLine answers them before the loop. Their
// entries still matter: "--help=x" is not the exact argument "--help", so it reaches the loop and
// fails as a flag given a value.
constexpr TOptionSpec kOptions[] = {
    {"--port", TOptionKind::Value, "DEVICE"},
    {"--baud", TOptionKind::Value, "N"},
    {"--connect", TOptionKind::Flag, ""},
    {"--play", TOptionKind::Value, "FILE"},
    {"--open", TOptionKind::Value, "FILE"},
    {"--help", TOptionKind::Flag, ""},
    {"--version", TOptionKind::Flag, ""},
    {"--workspace", TOptionKind::Flag, ""},
    {"--visible", TOptionKind::Value, "DEVICE|PIPELINE"},
};

// Linear, exact and case-sensitive match on the whole name, so "--PORT" or "--po" is an unknown
// option.
const TOptionSpec *FindOption(const QString &name) {
    for (const TOptionSpec &spec : kOptions)
        if (name == QLatin1String(spec.Name))
            return &spec;
    return nullptr;
}

TCommandLine Failure(const QString &error) {
    TCommandLine cl;
    cl.Action = TCommandAction::Fail;
    cl.Error = error;
    return cl;
}

// A line speed: digits only, 1 to the largest int.
bool ParseBaud(const QString &text, int &baud) {
    if (text.isEmpty())
        return false;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    if (value < 1)
        return false;
    baud = int(value);
    return true;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList &args) {
    // --help and --version stand alone: whatever else the line holds, they answer.
    if (args.contains(QStringLiteral("--help"))) {
        TCommandLine cl;
        cl.Action = TCommandAction::ShowHelp;
        return cl;
    }
    if (args.contains(QStringLiteral("--version"))) {
        TCommandLine cl;
        cl.Action = TCommandAction::ShowVersion;
        return cl;
    }

    TCommandLine cl;
    TStartOptions &o = cl.Options;
    // Names in the order given. A repeated --port is let through here; whether a repeat is allowed
    // is decided after the loop, against --workspace.
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A value that follows its option has already been consumed at the ++i below, so any bare
        // argument met here has no option to belong to.
        if (!arg.startsWith(QLatin1Char('-')))
            return Failure(
                QStringLiteral("unexpected argument '%1' (every value follows its option)").arg(arg));
        // Only the first "=" splits, so "--visible=a=b" gives the value "a=b".
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        const TOptionSpec *spec = FindOption(name);
        if (!spec)
            return Failure(QStringLiteral("unknown option '%1'").arg(name));
        // The check compares names, so "--baud=1 --baud 2" counts as a repeat too.
        if (seen.contains(name) && name != QLatin1String("--port"))
            return Failure(QStringLiteral("%1 is given more than once").arg(name));
        seen << name;

        QString value;
        if (spec->Kind == TOptionKind::Flag) {
            if (eq >= 0)
                return Failure(QStringLiteral("%1 takes no value").arg(name));
        } else if (eq >= 0) {
            value = arg.mid(eq + 1);
        } else if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) {
            value = args[++i];
        } else {
            return Failure(
                QStringLiteral("%1 needs a value (%1 %2)").arg(name, QLatin1String(spec->ValueName)));
        }
        // Catches "--port=" with nothing after the "=".
        if (spec->Kind == TOptionKind::Value && value.isEmpty())
            return Failure(
                QStringLiteral("%1 needs a value (%1 %2)").arg(name, QLatin1String(spec->ValueName)));

        // The first --port fills Port and each later one is appended to MorePorts. For example,
        // "--port A --port B --port C" gives Port A and MorePorts [B, C].
        if (name == QLatin1String("--port")) {
            if (o.Port.isEmpty())
                o.Port = value;
            else
                o.MorePorts << value;
        } else if (name == QLatin1String("--baud")) {
            if (!ParseBaud(value, o.Baud))
                return Failure(
                    QStringLiteral("--baud needs a whole number from 1 to 2147483647, not '%1'").arg(value));
        } else if (name == QLatin1String("--connect")) {
            o.Connect = true;
        } else if (name == QLatin1String("--play")) {
            o.PlayFile = value;
        } else if (name == QLatin1String("--open")) {
            o.OpenFile = value;
        } else if (name == QLatin1String("--workspace")) {
            o.Workspace = true;
        } else if (name == QLatin1String("--visible")) {
            // Trimming means "--visible '  '" passes the empty-value check above but fails here.
            o.Visible = value.trimmed();
            if (o.Visible.isEmpty())
                return Failure(QStringLiteral("--visible needs a value (--visible DEVICE|PIPELINE)"));
        }
    }
    // These checks run in a fixed order once every argument is read, and the first that fails is
    // the one reported. For example, "--play f --open g --connect" reports play with open, not
    // connect with play.
    if (!o.MorePorts.isEmpty() && !o.Workspace)
        return Failure(QStringLiteral("--port is given more than once (several modules need --workspace)"));

    if (!o.PlayFile.isEmpty() && !o.OpenFile.isEmpty())
        return Failure(QStringLiteral("--play and --open cannot be used together"));
    if (o.Connect && !o.PlayFile.isEmpty())
        return Failure(QStringLiteral("--connect and --play cannot be used together"));
    if (o.Connect && !o.OpenFile.isEmpty())
        return Failure(QStringLiteral("--connect and --open cannot be used together"));
    if (o.Workspace && !o.Visible.isEmpty())
        return Failure(QStringLiteral("--visible is for the classic window, not with --workspace"));
    if (o.Connect && o.Port.isEmpty())
        return Failure(QStringLiteral("--connect needs --port"));
    return cl;
}

// main prints this to standard output for --help, and to standard error after the error sentence.
QString CommandLineUsage() {
    return QStringLiteral("Usage: korvale [--port DEVICE] [--baud N] [--connect]\n"
                          "               [--visible DEVICE|PIPELINE]\n"
                          "       korvale [--port DEVICE] [--baud N] (--play FILE | --open FILE)\n"
                          "       korvale --workspace [--port DEVICE]... [--baud N] [--connect]\n"
                          "       korvale --help | --version\n"
                          "\n"
                          "Korvale shows the live picture and temperatures of a thermal-imaging module.\n"
                          "\n"
                          "  --port DEVICE  put DEVICE in the window's port list: a serial device such as\n"
                          "                 /dev/ttyUSB0, or SIM for the built-in virtual module\n"
                          "  --baud N       put the line speed N in the window's speed list: a whole\n"
                          "                 number from 1 to 2147483647 (a new module uses 460800)\n"
                          "  --connect      connect to that port once the window is shown (needs --port)\n"
                          "  --play FILE    play back a recording\n"
                          "  --open FILE    show a saved temperature file\n"
                          "  --visible DEVICE|PIPELINE\n"
                          "                 open with this visible camera selected: a camera such as\n"
                          "                 /dev/video0, or a GStreamer pipeline that ends in raw video\n"
                          "                 (quoted as one argument, e.g. 'videotestsrc is-live=true')\n"
                          "  --workspace    open the workspace window: the picture fills the window,\n"
                          "                 the panels stand in docks, settings are remembered; each\n"
                          "                 --port adds a module (a tile of its own), --connect\n"
                          "                 connects them all\n"
                          "  --help         print this help and exit\n"
                          "  --version      print the program's version and exit\n"
                          "\n"
                          "A value follows its option as the next argument or after '=' (--port=SIM);\n"
                          "a separate value may not start with '-'. Each option may be given once,\n"
                          "but --port several times with --workspace.\n"
                          "--play and --open exclude each other and --connect. --help and --version\n"
                          "ignore every other argument.\n"
                          "\n"
                          "Exit status: 0 when the window closes or after --help and --version,\n"
                          "2 for a bad command line.\n");
}
