// Mails one message over SMTP with libcurl, always over TLS: STARTTLS that
// must succeed before anything else is said (a server that does not offer
// it is left at once), or TLS from the first byte. The server's certificate
// and host name are verified, against the system's certificates plus an
// optional CA file. Nothing is logged: neither the password nor the mail.
//
// TSmtpSendJob runs a send on its own thread so that a window never waits
// for the network; it can be cancelled and always ends within the time-out.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/BugReport.h"

namespace ortax {

// Why a mailbox or header text cannot be used; empty when it can. A mailbox
// is one "local@domain" without blanks, control characters (CR and LF
// above all), "<", ">" or ",".
std::string CheckMailbox(const std::string& mailbox, const char* what);
// A header value: no CR, LF or other control characters.
std::string CheckHeaderText(const std::string& text, const char* what);

// The RFC 5322 date of `when` in local time: "Mon, 14 Dec 2026 13:59:55 +0100".
std::string MailDate(std::time_t when);

// The whole message as sent: the mailer, Subject, Date, To and From header
// lines, the MIME lines for UTF-8 text, an empty line and the body lines,
// every line ended by CR LF. A line longer than 998 bytes is cut into
// several (at a character boundary); a line break or control character in a
// header value becomes a blank.
std::string BuildMailText(const std::string& mailer, const std::string& subject, std::time_t date,
                          const std::string& to, const std::string& from, const std::vector<std::string>& body);

// What a mail needs besides its text.
struct TSmtpRequest {
  TBugMailSettings Settings;   // server, TLS, login, password, CA file, time-out
  std::string From;            // envelope sender
  std::string To;              // envelope recipient
  std::string Message;         // BuildMailText
};

struct TSmtpResult {
  bool Ok = false;
  bool Cancelled = false;
  int CurlCode = 0;            // CURLcode; 0 on success
  long ResponseCode = 0;       // the last SMTP reply code, 0 when none came
  // The server's last refusal (4xx, 5xx) or else its last reply line;
  // empty when none came.
  std::string ServerReply;
  // For the operator: curl's error text, the last reply code and line.
  std::string Error;
};

// Checks the request (server set, addresses, port) before anything goes on
// the network; empty when it can be sent.
std::string CheckSmtpRequest(const TSmtpRequest& request);

// Sends the mail and waits for the outcome (at most the time-out, or until
// `cancel` turns true; checked at least once a second).
TSmtpResult SendMail(const TSmtpRequest& request, const std::atomic<bool>* cancel = nullptr);

// A send on a worker thread. `done` runs on the worker thread when the send
// has ended, unless it was cancelled (Cancel, or the destructor).
class TSmtpSendJob {
 public:
  TSmtpSendJob(TSmtpRequest request, std::function<void(const TSmtpResult&)> done);
  // Cancels a running send and joins the thread.
  ~TSmtpSendJob();
  TSmtpSendJob(const TSmtpSendJob&) = delete;
  TSmtpSendJob& operator=(const TSmtpSendJob&) = delete;

  bool Finished() const { return finished_.load(); }
  // Valid once Finished().
  const TSmtpResult& Result() const { return result_; }
  void Cancel() { cancel_.store(true); }
  // Waits for the worker to end.
  void Join();

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  TSmtpResult result_;
  std::thread thread_;
};

}  // namespace ortax
