// Mailing the bug report: the message's header lines, the checks before
// anything goes on the network, and real exchanges with a small SMTP server
// on the loopback (tests/app/smtp_test_server.py) that accepts, refuses,
// never answers, offers no STARTTLS or shows a certificate nobody trusts.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/SmtpSender.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// Distinctive enough that searching the captured output, the error text and the server transcript
// for it tells whether the password showed up or reached the server; any occurrence counts.
constexpr const char* kPassword = "Pw-7f3e91-never-shown";

// The test server in one mode, for one test. Ends it in the destructor.
class SmtpTestServer {
 public:
  // Starts the server script in a child process, passing it the mode and the temporary directory
  // where it keeps cert.pem and transcript.txt, then blocks until the child announces its port on
  // its stdout.
  explicit SmtpTestServer(const std::string& mode) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const std::string script = std::string(ORTAX_SOURCE_DIR) + "/tests/app/smtp_test_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      // The pipe's write end becomes the child's stdout, so the first line the script prints
      // reaches the parent; both original ends are closed so only fd 1 keeps the pipe open.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // The system's interpreter starts fastest; any python3 serves.
      const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
      // With the bare name, execlp searches PATH. If the exec fails, _exit(127) ends the forked
      // copy without running the test process's exit handlers.
      execlp(python, "python3", script.c_str(), mode.c_str(), dir_.path().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Closing the parent's write end lets read return 0 once the child exits, instead of blocking
    // forever.
    close(out[1]);
    std::string text;
    pollfd p{out[0], POLLIN, 0};
    // Reads until a newline has arrived; each poll waits at most 30 s, and a silent child (poll
    // returns 0) or an exited one (read returns 0) ends the loop without the line.
    while (text.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
      char buf[64];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    // A prefix test for "PORT ". On failure the child is killed and reaped here, because the
    // destructor does not run for a constructor that throws.
    if (text.rfind("PORT ", 0) != 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      throw std::runtime_error("the test SMTP server did not start: " + text);
    }
    // stoi stops at the newline: "PORT 40123\n" gives 40123.
    port_ = std::stoi(text.substr(5));
  }
  // The body kills and reaps the server before the members are destroyed, so dir_ is removed only
  // after the script can no longer write into it.
  ~SmtpTestServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  int port() const { return port_; }
  std::string CaFile() const { return dir_.file("cert.pem"); }
  // Returns whatever the server has written so far, one entry per line, or an empty list if the
  // file cannot be opened. Lines begin with "P " before TLS and "T " after it.
  std::vector<std::string> Transcript() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.file("transcript.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  test::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// Aims at the loopback port, trusts only the server's own certificate and allows 20 s. The report
// lines test tabs, a trailing blank, a leading dot and a plain last line.
TSmtpRequest Request(const SmtpTestServer& server, TMailTls tls = TMailTls::StartTls) {
  TSmtpRequest r;
  r.Settings.Server = "127.0.0.1";
  r.Settings.Port = server.port();
  r.Settings.Tls = tls;
  r.Settings.Login = "bugs-login";
  r.Settings.Password = kPassword;
  r.Settings.CaFile = server.CaFile();
  r.Settings.TimeoutSeconds = 20;
  r.From = "bugs@lab.example";
  r.To = "dev@lab.example";
  r.Message = BuildMailText("Ortax 6", kBugReportSubject, 0, r.To, r.From,
                            {"Programm:      \t\tOrtax", "DESCRIPTION:   ", ".starts with a dot", "last"});
  return r;
}

// The lines the client sent before TLS, with their verbs only.
std::vector<std::string> PlainVerbs(const std::vector<std::string>& transcript) {
  std::vector<std::string> verbs;
  for (const std::string& line : transcript)
    if (line.rfind("P ", 0) == 0) verbs.push_back(line.substr(2, line.find(' ', 2) - 2));
  return verbs;
}

// Whole-line equality only; a line that merely contains wanted does not match.
bool Contains(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const std::string& l : lines)
    if (l == wanted) return true;
  return false;
}

// Runs the send with the process's stdout and stderr captured; the
// password must not show in them.
TSmtpResult SendQuietly(const TSmtpRequest& r) {
  // Both streams are captured around SendMail alone, and both must be fetched before returning so
  // the capture ends.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  TSmtpResult result = SendMail(r);
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(kPassword), std::string::npos) << out;
  EXPECT_EQ(result.Error.find(kPassword), std::string::npos);
  return result;
}

TEST(SmtpMail, MessageHasMailerSubjectDateToFromThenTheReportLines) {
  const char* oldTz = getenv("TZ");
  const std::string keep = oldTz ? oldTz : "";
  // "XYZ-1" is a POSIX zone one hour east of UTC with no daylight saving, so the Date header's
  // offset is +0100 on any host. The old value, or its absence, is restored afterwards so later
  // tests see the host's zone.
  setenv("TZ", "XYZ-1", 1);
  tzset();
  const std::string text = BuildMailText("Ortax 6.0.8.0", kBugReportSubject, 1797253195, "dev@lab.example",
                                         "bugs@lab.example", {"Programm:      \t\tOrtax", "a\r\nb", ""});
  if (oldTz) setenv("TZ", keep.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_EQ(text,
            "X-Mailer: Ortax 6.0.8.0\r\n"
            "Subject: Ortax7-BugReport\r\n"
            "Date: Mon, 14 Dec 2026 13:59:55 +0100\r\n"
            "To: dev@lab.example\r\n"
            "From: bugs@lab.example\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "\r\n"
            "Programm:      \t\tOrtax\r\n"
            "a\r\n"
            "b\r\n"
            "\r\n");
}

TEST(SmtpMail, OverlongLinesAreCutAtCharacterBoundaries) {
  // 997 ASCII bytes then a two-byte character: the cut comes before it.
  const std::string line = std::string(997, 'x') + "\xC3\xA4" + "end";
  const std::string text = BuildMailText("m", "s", 0, "t@x.y", "f@x.y", {line});
  // The body starts after the first empty line, CRLF CRLF, hence the +4.
  const std::string body = text.substr(text.find("\r\n\r\n") + 4);
  EXPECT_EQ(body, std::string(997, 'x') + "\r\n\xC3\xA4" + "end\r\n");
}

TEST(SmtpMail, RequestsAreCheckedBeforeAnythingIsSent) {
  TSmtpRequest good;
  good.Settings.Server = "mail.lab.example";
  good.From = "bugs@lab.example";
  good.To = "dev@lab.example";
  // Only server, sender and recipient are set, so the default port and login must pass the check.
  EXPECT_EQ(CheckSmtpRequest(good), "");
  struct Case {
    const char* name;
    void (*change)(TSmtpRequest&);
    const char* says;
  };
  const Case cases[] = {
      {"no server", [](TSmtpRequest& r) { r.Settings.Server.clear(); }, "No mail server is set up"},
      {"server with a path", [](TSmtpRequest& r) { r.Settings.Server = "a/b"; }, "no host name"},
      {"server with CR LF", [](TSmtpRequest& r) { r.Settings.Server = "a\r\nRCPT"; }, "no host name"},
      {"port", [](TSmtpRequest& r) { r.Settings.Port = 0; }, "port"},
      {"no sender", [](TSmtpRequest& r) { r.From.clear(); }, "No sender mailbox"},
      {"no recipient", [](TSmtpRequest& r) { r.To.clear(); }, "No recipient mailbox"},
      {"LF in the sender", [](TSmtpRequest& r) { r.From = "a@b.c\nRCPT TO:<x@y.z>"; }, "control character"},
      {"CR in the recipient", [](TSmtpRequest& r) { r.To = "a@b.c\rDATA"; }, "control character"},
      {"two recipients", [](TSmtpRequest& r) { r.To = "a@b.c,d@e.f"; }, "no single mail address"},
      {"angle brackets", [](TSmtpRequest& r) { r.To = "<a@b.c>"; }, "no single mail address"},
      {"no domain", [](TSmtpRequest& r) { r.To = "dev@"; }, "no mail address"},
      {"CR in the login", [](TSmtpRequest& r) { r.Settings.Login = "x\ry"; }, "login name"},
  };
  for (const Case& c : cases) {
    // Each case changes one field of the good request, so the named problem is the only one.
    TSmtpRequest r = good;
    c.change(r);
    const std::string problem = CheckSmtpRequest(r);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
    // SendMail refuses it without a connection.
    const TSmtpResult sent = SendMail(r);
    EXPECT_FALSE(sent.Ok) << c.name;
    EXPECT_EQ(sent.Error, problem) << c.name;
  }
  EXPECT_NE(CheckHeaderText("Ortax7-BugReport\r\nBcc: x@y.z", "subject"), "");
  // Whatever BuildMailText does with CR LF in the subject or recipient, no line may begin with
  // Bcc.
  const std::string text = BuildMailText("m", "s\r\nBcc: x@y.z", 0, "t@x.y\nBcc: x@y.z", "f@x.y", {});
  EXPECT_EQ(text.find("\nBcc"), std::string::npos) << text;
  EXPECT_EQ(CheckHeaderText(kBugReportSubject, "subject"), "");
}

TEST(SmtpMail, AcceptedMailGoesOverStartTlsWithLoginAndTheWholeText) {
  SmtpTestServer server("accept");
  const TSmtpResult r = SendQuietly(Request(server));
  ASSERT_TRUE(r.Ok) << r.Error;
  EXPECT_EQ(r.Error, "");
  const std::vector<std::string> t = server.Transcript();
  // Nothing but the greeting and STARTTLS in the clear.
  for (const std::string& verb : PlainVerbs(t)) EXPECT_TRUE(verb == "EHLO" || verb == "STARTTLS") << verb;
  EXPECT_TRUE(Contains(t, std::string("T AUTH bugs-login ") + kPassword));
  EXPECT_TRUE(Contains(t, "T MAIL FROM:<bugs@lab.example>"));
  EXPECT_TRUE(Contains(t, "T RCPT TO:<dev@lab.example>"));
  EXPECT_TRUE(Contains(t, "T DATA-LINE X-Mailer: Ortax 6"));
  EXPECT_TRUE(Contains(t, "T DATA-LINE Subject: Ortax7-BugReport"));
  EXPECT_TRUE(Contains(t, "T DATA-LINE Programm:      \t\tOrtax"));
  // A line starting with a dot travels dot-stuffed.
  EXPECT_TRUE(Contains(t, "T DATA-LINE ..starts with a dot"));
  EXPECT_TRUE(Contains(t, "T DATA-LINE last"));
}

TEST(SmtpMail, ImplicitTlsWorksAndLoginDefaultsToTheSender) {
  SmtpTestServer server("smtps");
  TSmtpRequest req = Request(server, TMailTls::Implicit);
  // With the login cleared, AUTH uses the sender address. With implicit TLS there are no P lines
  // at all.
  req.Settings.Login.clear();
  const TSmtpResult r = SendQuietly(req);
  ASSERT_TRUE(r.Ok) << r.Error;
  const std::vector<std::string> t = server.Transcript();
  EXPECT_TRUE(PlainVerbs(t).empty());
  EXPECT_TRUE(Contains(t, std::string("T AUTH bugs@lab.example ") + kPassword));
}

TEST(SmtpMail, RefusalsReportTheServersAnswer) {
  struct Case {
    const char* mode;
    long code;
    const char* reply;
    bool textSent;
  };
  // refuse-rcpt rejects the recipient before DATA, so no message lines arrive. refuse-data rejects
  // after the text, so they do. Either way, the code and the reply line reach the result and the
  // error text.
  for (const Case& c : {Case{"refuse-rcpt", 550, "550 5.1.1 Mailbox unavailable", false},
                        Case{"refuse-data", 554, "554 5.6.0 Message refused", true}}) {
    SmtpTestServer server(c.mode);
    const TSmtpResult r = SendQuietly(Request(server));
    EXPECT_FALSE(r.Ok) << c.mode;
    EXPECT_EQ(r.ResponseCode, c.code) << c.mode;
    EXPECT_EQ(r.ServerReply, c.reply) << c.mode;
    EXPECT_NE(r.Error.find(std::to_string(c.code)), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(c.reply), std::string::npos) << r.Error;
    bool sawText = false;
    for (const std::string& line : server.Transcript()) sawText |= line.rfind("T DATA-LINE", 0) == 0;
    EXPECT_EQ(sawText, c.textSent) << c.mode;
  }
}

TEST(SmtpMail, ServerThatNeverAnswersTimesOut) {
  SmtpTestServer server("silent");
  TSmtpRequest req = Request(server);
  // A short timeout keeps the test brief against a server that never answers.
  req.Settings.TimeoutSeconds = 2;
  const TSmtpResult r = SendQuietly(req);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.CurlCode, CURLE_OPERATION_TIMEDOUT) << r.Error;
  EXPECT_NE(r.Error, "");
}

TEST(SmtpMail, NoTlsNoMail) {
  // A server without STARTTLS, and one whose certificate nobody trusts:
  // neither gets the login or the text.
  {
    SmtpTestServer server("no-starttls");
    const TSmtpResult r = SendQuietly(Request(server));
    EXPECT_FALSE(r.Ok);
    // TLS is required but not offered, so libcurl fails before AUTH; only EHLO and QUIT may
    // appear. Every line is checked, whatever its prefix.
    EXPECT_EQ(r.CurlCode, CURLE_USE_SSL_FAILED) << r.Error;
    for (const std::string& line : server.Transcript()) {
      const std::string verb = line.substr(2, line.find(' ', 2) - 2);
      EXPECT_TRUE(verb == "EHLO" || verb == "QUIT") << line;
    }
  }
  {
    SmtpTestServer server("accept");
    TSmtpRequest req = Request(server);
    // Without the test certificate the peer cannot be verified, so nothing goes past STARTTLS.
    req.Settings.CaFile.clear();
    const TSmtpResult r = SendQuietly(req);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.CurlCode, CURLE_PEER_FAILED_VERIFICATION) << r.Error;
    for (const std::string& line : server.Transcript()) {
      const std::string verb = line.substr(2, line.find(' ', 2) - 2);
      EXPECT_TRUE(verb == "EHLO" || verb == "STARTTLS" || verb == "QUIT") << line;
    }
  }
}

TEST(SmtpMail, JobRunsOnItsThreadAndCanBeCancelled) {
  SmtpTestServer server("silent");
  TSmtpRequest req = Request(server);
  // The 600 s timeout means only Cancel can end this job quickly. A cancelled job reports
  // Cancelled and not Ok, and its callback is not called.
  req.Settings.TimeoutSeconds = 600;
  bool called = false;
  TSmtpSendJob job(req, [&](const TSmtpResult&) { called = true; });
  job.Cancel();
  job.Join();
  ASSERT_TRUE(job.Finished());
  EXPECT_TRUE(job.Result().Cancelled);
  EXPECT_FALSE(job.Result().Ok);
  EXPECT_FALSE(called);

  SmtpTestServer accepting("accept");
  std::atomic<bool> done{false};
  // The callback stores the result's Ok; after Join, done must be true.
  TSmtpSendJob sent(Request(accepting), [&](const TSmtpResult& r) { done = r.Ok; });
  sent.Join();
  EXPECT_TRUE(sent.Result().Ok) << sent.Result().Error;
  EXPECT_TRUE(done.load());
}

}  // namespace
}  // namespace ortax
