// korvale-monitor against a broker that wants a password over TLS: a real mosquitto
// with a TLS listener (a CA, a server certificate for 127.0.0.1/localhost and one for
// another host, made here with openssl), a password file and no anonymous clients.
// Every failure is logged once with its reason, counted by reason in the metrics and
// retried until the broker is fixed; the password never shows in the log. Then the
// configurations the service refuses at start, which --check-config must refuse
// alike, with the same words.

#include "monitor/MonitorTestSupport.h"
#include "monitor/ProcessKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include <httplib.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts matches of `what` in `text`, overlapping ones included, because each search resumes one
// character past the previous match: "aa" in "aaa" counts 2. An empty `what` matches at every
// position and one past the end, giving text.size() + 1.
size_t Occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Writes `text` in place of any old content, then sets the mode to owner read and write only
// (0600), the mode a password file must have for the service to accept it. The temporary stream is
// flushed and closed at the end of its statement, so the permissions change follows a complete
// write.
void WriteSecret(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::trunc) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// The value of a sample in the service's /metrics (-1 when it is not there).
double Metric(int httpPort, const std::string &sample) {
    // Short timeouts, 1 s to connect and 2 s to read, keep a polling caller from stalling on a
    // service that is not listening yet. A failed request gives -1, which stays below every
    // threshold WaitForMetric is given in this file.
    httplib::Client c("127.0.0.1", httpPort);
    c.set_connection_timeout(1, 0);
    c.set_read_timeout(2, 0);
    const auto r = c.Get("/metrics");
    if (!r)
        return -1;
    // The sample must start right after a newline and be followed by a space. A name that is only
    // the start of a longer sample name or label set therefore does not match.
    const size_t at = r->body.find("\n" + sample + " ");
    if (at == std::string::npos)
        return -1;
    // The number starts sample.size() + 2 characters after `at`, skipping the newline and the
    // space. For a body "...\nx 3\n" and sample "x", parsing begins at the '3'; std::stod stops at
    // the following newline.
    return std::stod(r->body.substr(at + sample.size() + 2));
}

// Polls every 100 ms until the sample reaches `atLeast` or the deadline passes. A missing sample
// or an unreachable service counts as not there yet.
bool WaitForMetric(int httpPort, const std::string &sample, double atLeast,
                   std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Metric(httpPort, sample) >= atLeast)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// A mosquitto child process on its own loopback port, configured from files in Dir. The config and
// log names carry the port, so several brokers can share one Dir.
class TSecureBroker {
public:
    fs::path Dir;
    // Picked when the object is built and kept for its whole life. A restart through Start
    // therefore listens on the same port, which the monitors already point at.
    int Port = FreeLoopbackPort();
    TChildProcess Process;

    explicit TSecureBroker(const fs::path &dir) : Dir(dir) {}
    // Serves the certificate `cert` ("good" or "other") on its TLS listener.
    bool Start(const std::string &cert) {
        std::ofstream(Dir / ("broker-" + std::to_string(Port) + ".conf"), std::ios::trunc)
            << "per_listener_settings false\nallow_anonymous false\npersistence false\n"
            << "password_file " << (Dir / "broker.passwd").string() << "\nlistener " << Port
            << " 127.0.0.1\ncafile " << (Dir / "ca.crt").string() << "\ncertfile "
            << (Dir / (cert + ".crt")).string() << "\nkeyfile " << (Dir / (cert + ".key")).string() << "\n";
        // The broker's output goes to broker-<port>.log, which the tests print on failure. Start
        // succeeds only if something accepts a connection on Port within 5 s.
        if (!Process.Start(
                {KORVALE_MOSQUITTO_EXE, "-c", (Dir / ("broker-" + std::to_string(Port) + ".conf")).string()},
                (Dir / ("broker-" + std::to_string(Port) + ".log")).string()))
            return false;
        return WaitForLoopbackListener(Port, 5s);
    }
    // SIGTERM, then up to 5 s for the process to end; whether it ended is not checked.
    void Stop() {
        Process.Signal(SIGTERM);
        Process.Wait(5s);
    }
};

class TSecureSetup : public testing::Test {
protected:
    fs::path Dir;

    void SetUp() override {
        // The directory is named by process id, so concurrent test processes keep apart. Removing
        // it first clears whatever an earlier run with the same id left behind.
        Dir = fs::path(testing::TempDir()) / ("korvale-monitor-tls-" + std::to_string(getpid()));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        std::string out;
        // An ASSERT inside a lambda returns only from the lambda. A failed openssl step still
        // records a fatal failure, and gtest then skips the test body after SetUp. The message
        // names the program, its first argument and the captured output.
        const auto run = [&](const std::vector<std::string> &argv) {
            ASSERT_EQ(RunProgram(argv, &out, 30s), 0) << argv[0] << " " << argv[1] << ": " << out;
        };
        const std::string d = Dir.string() + "/";
        // The CA that signs both server certificates. -nodes leaves its key unencrypted so the
        // next steps need no passphrase.
        run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key",
             "-out", d + "ca.crt", "-days", "2", "-subj", "/CN=Korvale test CA"});
        // A CA that signs nothing here. A monitor that trusts only this one cannot verify either
        // broker's certificate.
        run({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
             d + "otherca.key", "-out", d + "otherca.crt", "-days", "2", "-subj", "/CN=Another CA"});
        for (const std::string name : {"good", "other"}) {
            std::ofstream(Dir / (name + ".ext"))
                << (name == "good" ? "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                   : "subjectAltName=DNS:elsewhere.example\n");
            run({"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + name + ".key",
                 "-out", d + name + ".csr", "-subj", "/CN=" + name});
            run({"/usr/bin/openssl", "x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.crt", "-CAkey",
                 d + "ca.key", "-CAcreateserial", "-out", d + name + ".crt", "-days", "2", "-extfile",
                 d + name + ".ext"});
        }
        // mosquitto_passwd -b without -c adds to an existing file, so an empty one is created
        // first.
        std::ofstream(Dir / "broker.passwd");
        run({"/usr/bin/mosquitto_passwd", "-b", d + "broker.passwd", "kiln", "the-right-one"});
        // A broker started as root reads its files as the user "mosquitto".
        for (const auto &entry : fs::directory_iterator(Dir))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write |
                                              fs::perms::group_read | fs::perms::others_read);
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // A configuration for a monitor of one virtual module publishing to the broker.
    fs::path Config(const std::string &name, int brokerPort, int httpPort, const std::string &ca,
                    const std::string &host = "127.0.0.1") {
        // The .secret file is only named here; each caller writes it before starting a monitor.
        // The [http] listener serves the /metrics that Metric reads. The one module is a virtual
        // one, on port "SIM".
        const fs::path file = Dir / (name + ".toml");
        std::ofstream(file) << "[mqtt]\nurl = \"mqtts://" << host << ":" << brokerPort << "\"\nca_file = \""
                            << (Dir / ca).string() << "\"\nusername = \"kiln\"\npassword_file = \""
                            << (Dir / (name + ".secret")).string()
                            << "\"\n[http]\nlisten = \"127.0.0.1:" << httpPort
                            << "\"\n[[module]]\nname = \"kiln\"\nport = \"SIM\"\n";
        return file;
    }
};

}  // namespace

// Four monitors fail in four different ways at once. Then the password and the other broker's
// certificate are set right; only those two monitors must connect, while "ca" and "refused" keep
// failing.
TEST_F(TSecureSetup, FailuresAreLoggedCountedAndRetriedUntilTheBrokerIsFixed) {
    // Both brokers share the CA and the password file; they differ only in the certificate served.
    TSecureBroker broker(Dir), otherHost(Dir);
    ASSERT_TRUE(broker.Start("good")) << ReadFile(Dir / ("broker-" + std::to_string(broker.Port) + ".log"));
    ASSERT_TRUE(otherHost.Start("other"))
        << ReadFile(Dir / ("broker-" + std::to_string(otherHost.Port) + ".log"));
    // A port found free and left unbound, so every connection to it is refused.
    const int nobody = FreeLoopbackPort();

    struct TCase {
        std::string Name;
        int BrokerPort;
        std::string Ca;
        std::string Reason;  // the metrics label
        std::string Logged;  // what the log says
        int HttpPort = FreeLoopbackPort();
        TChildProcess Monitor;
    };
    // password: right certificate, wrong password. ca: the monitor trusts the unrelated CA. host:
    // the certificate names another host. refused: nothing listens. Reason is the metrics label;
    // Logged is the log text.
    TCase cases[] = {
        {"password", broker.Port, "ca.crt", "not_authorised", "not authorised", FreeLoopbackPort(), {}},
        {"ca",
         broker.Port,
         "otherca.crt",
         "certificate_verify_failed",
         "certificate verify failed",
         FreeLoopbackPort(),
         {}},
        {"host",
         otherHost.Port,
         "ca.crt",
         "host_name_mismatch",
         "host name mismatch",
         FreeLoopbackPort(),
         {}},
        {"refused", nobody, "ca.crt", "refused", "refused", FreeLoopbackPort(), {}},
    };
    // The service's password, which the broker does not know yet.
    const std::string secret = "a-secret-7f3a";
    // All four monitors start before any is checked, so their retry backoffs run side by side and
    // the waits below overlap.
    for (TCase &c : cases) {
        WriteSecret(Dir / (c.Name + ".secret"), secret + "\n");
        ASSERT_TRUE(c.Monitor.Start(
            {KORVALE_MONITOR_EXE, "--config", Config(c.Name, c.BrokerPort, c.HttpPort, c.Ca).string()},
            (Dir / (c.Name + ".log")).string()));
    }
    // Each fails for its reason, and is tried again (1 s later, then 2 s ...).
    for (TCase &c : cases) {
        // At least two failures under this reason show that a retry took place, not just the first
        // attempt.
        const std::string failures =
            "korvale_mqtt_connect_failures_total{module=\"kiln\",reason=\"" + c.Reason + "\"}";
        // A monitor's output is printed with the case name when its counter does not reach 2
        // within 10 s.
        EXPECT_TRUE(WaitForMetric(c.HttpPort, failures, 2, 10s)) << c.Name << "\n"
                                                                 << ReadFile(Dir / (c.Name + ".log"));
        // No successful connection may have been counted while the failures pile up.
        EXPECT_EQ(Metric(c.HttpPort, "korvale_mqtt_connects_total{module=\"kiln\"}"), 0) << c.Name;
    }

    // The broker is fixed: the password it expects is the one the service has (read
    // again on SIGHUP), and the other host's broker restarts with the right certificate.
    std::string out;
    // Replaces the user's password with the monitors' one. SIGHUP then makes the running broker
    // reread the password file, so it keeps its port and the "password" monitor can connect on a
    // later retry.
    ASSERT_EQ(
        RunProgram({"/usr/bin/mosquitto_passwd", "-b", (Dir / "broker.passwd").string(), "kiln", secret},
                   &out, 10s),
        0)
        << out;
    // Only the main broker gets SIGHUP; the other one has to restart, because its certificate must
    // change.
    broker.Process.Signal(SIGHUP);
    // Start rewrites the config with the "good" certificate on the same Port, which the "host"
    // monitor keeps retrying.
    otherHost.Stop();
    ASSERT_TRUE(otherHost.Start("good"));
    // Only these two cases can connect now; "ca" still trusts the wrong CA and "refused" still has
    // no listener.
    for (TCase &c : cases) {
        if (c.Name == "password" || c.Name == "host") {
            EXPECT_TRUE(WaitForMetric(c.HttpPort, "korvale_mqtt_connects_total{module=\"kiln\"}", 1, 20s))
                << c.Name << "\n"
                << ReadFile(Dir / (c.Name + ".log"));
        }
    }
    // Over mqtts:// with the password: the module's status is there, retained.
    ASSERT_EQ(RunProgram({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port),
                          "--cafile", (Dir / "ca.crt").string(), "-u", "kiln", "-P", secret, "-t",
                          "korvale/kiln/status", "-C", "1", "-W", "5"},
                         &out, 10s),
              0)
        << out;
    // mosquitto_sub takes one message (-C 1) or gives up after 5 s (-W 5). Only the "password"
    // monitor is connected to this broker, so the retained value comes from it.
    EXPECT_EQ(out, "online\n");

    // Stopping each monitor first lets its log be read complete.
    for (TCase &c : cases) {
        c.Monitor.Signal(SIGTERM);
        EXPECT_TRUE(c.Monitor.Wait(5s)) << c.Name;
        const std::string log = ReadFile(Dir / (c.Name + ".log"));
        // Logged once though tried again and again, with its reason; never the password.
        EXPECT_EQ(Occurrences(log, c.Logged), 1u) << c.Name << "\n" << log;
        // Neither the monitors' password nor the broker's original password may appear in the log.
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
        EXPECT_EQ(log.find("the-right-one"), std::string::npos) << log;
        // The two cases that connected must have logged it.
        if (c.Name == "password" || c.Name == "host") {
            EXPECT_NE(log.find("MQTT connected"), std::string::npos) << c.Name << "\n" << log;
        }
    }
    // otherHost was restarted above, so its new process is stopped here too.
    broker.Stop();
    otherHost.Stop();
}

// Each broken configuration must make both --check-config and a plain start exit with 1 and print
// the same text. That text names the file, gives the reason, and shows neither the password nor a
// raw argument error.
TEST_F(TSecureSetup, CheckConfigRefusesWhatTheStartRefusesWithTheSameWords) {
    const int port = FreeLoopbackPort();
    // Every config from this lambda uses an mqtts URL and a user, so the password and CA files are
    // checked; `extra` supplies those two lines.
    const auto mqttConfig = [&](const std::string &name, const std::string &extra) {
        const fs::path file = Dir / (name + ".toml");
        std::ofstream(file) << "[mqtt]\nurl = \"mqtts://127.0.0.1:" << port << "\"\nusername = \"kiln\"\n"
                            << extra << "[[module]]\nname = \"kiln\"\nport = \"SIM\"\n";
        return file.string();
    };
    // A directory whose name looks like a configuration file.
    fs::create_directories(Dir / "folder.toml");
    std::ofstream(Dir / "empty.toml");
    std::ofstream(Dir / "nomodule.toml") << "[http]\nlisten = \"127.0.0.1:8090\"\n";
    // group_read and others_read are added to the 0600 that WriteSecret set, giving 0644, the mode
    // the expected message quotes.
    WriteSecret(Dir / "shared.secret", "the-right-one\n");
    fs::permissions(Dir / "shared.secret", fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::add);
    WriteSecret(Dir / "empty.secret", "");
    WriteSecret(Dir / "good.secret", "the-right-one\n");
    // This ca.crt exists (SetUp made it), so in the three password cases below the only fault is
    // the password file.
    const std::string ca = "ca_file = \"" + (Dir / "ca.crt").string() + "\"\n";
    const struct {
        std::string File;
        std::string Message;
    } cases[] = {
        {(Dir / "folder.toml").string(), "is a folder, not a configuration file"},
        {(Dir / "empty.toml").string(), "the file is empty: nothing to watch"},
        {(Dir / "nomodule.toml").string(), "no module to watch"},
        {mqttConfig("nopassword", ca + "password_file = \"" + (Dir / "missing.secret").string() + "\"\n"),
         "mqtt.password_file " + (Dir / "missing.secret").string() +
             " cannot be read: No such file or directory"},
        {mqttConfig("sharedpassword", ca + "password_file = \"" + (Dir / "shared.secret").string() + "\"\n"),
         "may be read by group or others (mode 0644): chmod 600"},
        {mqttConfig("emptypassword", ca + "password_file = \"" + (Dir / "empty.secret").string() + "\"\n"),
         "mqtt.password_file " + (Dir / "empty.secret").string() + " is empty"},
        {mqttConfig("noca", "ca_file = \"" + (Dir / "missing.crt").string() + "\"\npassword_file = \"" +
                                (Dir / "good.secret").string() + "\"\n"),
         "mqtt.ca_file " + (Dir / "missing.crt").string() + " cannot be read: No such file or directory"},
        {mqttConfig("notaca", "ca_file = \"" + (Dir / "good.secret").string() + "\"\npassword_file = \"" +
                                  (Dir / "good.secret").string() + "\"\n"),
         "holds no certificate"},
    };
    // Both runs get 10 s, and both must finish by themselves with exit code 1, a plain start
    // included.
    for (const auto &c : cases) {
        std::string checked, started;
        EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--check-config", c.File}, &checked, 10s), 1)
            << c.File << checked;
        EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--config", c.File}, &started, 10s), 1)
            << c.File << started;
        // Identical output from both paths shows they run the same checks with the same wording.
        EXPECT_EQ(checked, started) << c.File;
        // Every message starts with the configuration file's path and a colon.
        EXPECT_NE(checked.find(c.File + ": "), std::string::npos) << checked;
        EXPECT_NE(checked.find(c.Message), std::string::npos) << c.File << "\n" << checked;
        // Even when the password file is read, as in the "notaca" case where it doubles as the CA
        // file, its content must not be echoed.
        EXPECT_EQ(checked.find("the-right-one"), std::string::npos) << checked;
        EXPECT_EQ(checked.find("Invalid function arguments"), std::string::npos) << checked;
    }
    // With every file in order both accept it (the start then runs: it is stopped here).
    const std::string sound =
        mqttConfig("sound", ca + "password_file = \"" + (Dir / "good.secret").string() + "\"\n");
    std::string out;
    // With every file in order, --check-config exits 0 and names the configuration with its one
    // module.
    EXPECT_EQ(RunProgram({KORVALE_MONITOR_EXE, "--check-config", sound}, &out, 10s), 0) << out;
    EXPECT_NE(out.find("sound (1 modules)"), std::string::npos) << out;
}
