/*
 * Builds and sends one plain-text SMTP mail through libcurl and reports the outcome with the
 * server's last reply. The request is checked first (server, port, mailboxes, login) so that no
 * network exchange starts with a value that would break the URL or a header. BuildMailText makes
 * the message, with CR LF lines no longer than SMTP allows. SendMail runs the exchange, with TLS
 * required and certificates checked, and TTransfer carries the message, the cancel flag and the
 * collected reply lines through the libcurl callbacks. TSmtpSendJob runs SendMail on its own
 * thread and joins it when destroyed.
 */
#include "app/SmtpSender.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "settings/MyIniFile.h"

namespace ortax {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void StartCurl() {
  static std::once_flag once;
  // libcurl's global start must happen once before any handle is made; call_once makes that hold
  // across sending threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The longest line SMTP carries, without its CR LF.
constexpr size_t kMaxLineBytes = 998;

void AppendCut(std::string& out, const std::string& line) {
  size_t pos = 0;
  do {
    // Example: a 1000-byte line whose byte 998 continues a character is cut after 997 bytes, and
    // the rest is written as a second line.
    size_t len = std::min(kMaxLineBytes, line.size() - pos);
    // Never cut inside a UTF-8 character.
    if (pos + len < line.size())
      while (len > 1 && (static_cast<unsigned char>(line[pos + len]) & 0xC0) == 0x80) --len;
    // An empty line still goes through once and becomes a bare CR LF.
    out.append(line, pos, len);
    out += "\r\n";
    pos += len;
  } while (pos < line.size());
}

// Shared by the read, progress and debug callbacks of one transfer; it lives on SendMail's stack
// until curl_easy_perform returns.
struct TTransfer {
  const std::string* Message = nullptr;
  size_t Offset = 0;
  const std::atomic<bool>* Cancel = nullptr;
  std::string LastReply;   // the last complete reply line of the server
  std::string LastRefusal; // the last reply line with a 4xx or 5xx code
  std::string Partial;     // a reply line not yet ended
};

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t room = size * count;
  const size_t left = t->Message->size() - t->Offset;
  const size_t n = std::min(room, left);
  std::memcpy(buffer, t->Message->data() + t->Offset, n);
  t->Offset += n;
  // Returning 0 once the whole message has gone tells libcurl the upload is complete.
  return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* t = static_cast<TTransfer*>(user);
  // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
  return (t->Cancel && t->Cancel->load()) ? 1 : 0;
}

// Keeps the server's reply lines only. What the client sends (which holds
// the login) is never looked at, and nothing is printed.
int Debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  // Incoming header data is where the SMTP replies arrive.
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<TTransfer*>(user);
  t->Partial.append(data, size);
  size_t end;
  // Replies can arrive in pieces, so Partial holds the text after the last line feed until the
  // next call completes it.
  while ((end = t->Partial.find('\n')) != std::string::npos) {
    std::string line = t->Partial.substr(0, end);
    t->Partial.erase(0, end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    for (char& c : line)
      if (IsControl(static_cast<unsigned char>(c))) c = ' ';
    if (line.empty()) continue;
    if (line[0] == '4' || line[0] == '5') t->LastRefusal = line;
    t->LastReply = std::move(line);
  }
  return 0;
}

std::string HostForUrl(const std::string& host) {
  // An IPv6 literal such as "::1" needs brackets in a URL: "[::1]". The host must not be empty,
  // which CheckSmtpRequest ensures.
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

std::string CheckMailbox(const std::string& mailbox, const char* what) {
  // A control character is named rather than echoed, so the message never carries it.
  if (mailbox.empty()) return std::string("No ") + what + " mailbox is set up.";
  for (char ch : mailbox) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c) || c == ' ' || c == '<' || c == '>' || c == ',')
      return std::string("The ") + what + " mailbox \"" + (IsControl(c) ? std::string("(line break or control "
                                                                                   "character)")
                                                                         : mailbox) +
             "\" is no single mail address.";
  }
  // Needs text on both sides of the last '@': "a@" and "@b" are refused.
  const size_t at = mailbox.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 == mailbox.size())
    return std::string("The ") + what + " mailbox \"" + mailbox + "\" is no mail address (local@domain).";
  return {};
}

std::string CheckHeaderText(const std::string& text, const char* what) {
  for (char ch : text)
    if (IsControl(static_cast<unsigned char>(ch)) && ch != '\t')
      return std::string("The ") + what + " holds a line break or control character.";
  return {};
}

std::string MailDate(std::time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&when, &tm);
  // tm_gmtoff is in seconds: 5400 gives 90 minutes, written "+0130"; -3600 gives "-0100".
  const long offset = tm.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char buf[64];
  // The modulo keeps the table index in range whatever localtime_r left in the fields.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+',
                absOffset / 60, absOffset % 60);
  return buf;
}

std::string BuildMailText(const std::string& mailer, const std::string& subject, std::time_t date,
                          const std::string& to, const std::string& from, const std::vector<std::string>& body) {
  // A header value never starts a header of its own (the request checks
  // refuse such values; this keeps the text safe whatever it is given).
  auto header = [](const std::string& value) {
    std::string v = value;
    for (char& c : v)
      if (IsControl(static_cast<unsigned char>(c)) && c != '\t') c = ' ';
    return v;
  };
  std::string out;
  out += "X-Mailer: " + header(mailer) + "\r\n";
  out += "Subject: " + header(subject) + "\r\n";
  out += "Date: " + MailDate(date) + "\r\n";
  out += "To: " + header(to) + "\r\n";
  out += "From: " + header(from) + "\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n";
  // The empty line ends the headers; the body follows.
  out += "\r\n";
  for (const std::string& line : body) {
    // A body line never carries a line break of its own into the mail.
    if (line.find_first_of("\r\n") == std::string::npos) {
      AppendCut(out, line);
      continue;
    }
    // Each piece that SplitTextLines yields is cut and ended with its own CR LF.
    for (const std::string& part : SplitTextLines(line)) AppendCut(out, part);
  }
  return out;
}

// Checks run in order and the first problem found is returned; empty means the request can be
// sent.
std::string CheckSmtpRequest(const TSmtpRequest& r) {
  const TBugMailSettings& s = r.Settings;
  if (s.Server.empty())
    return "No mail server is set up. Enter the server and mailboxes in the mail settings, or save the report "
           "as a text file.";
  for (char ch : s.Server) {
    const auto c = static_cast<unsigned char>(ch);
    // Any of these characters would change the URL the host is put into.
    if (IsControl(c) || c == ' ' || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\')
      return "The mail server \"" + std::string(IsControl(c) ? "(control character)" : s.Server) +
             "\" is no host name.";
  }
  if (s.Port < 1 || s.Port > 65535) return "The mail server's port must lie between 1 and 65535.";
  if (std::string e = CheckMailbox(r.From, "sender"); !e.empty()) return e;
  if (std::string e = CheckMailbox(r.To, "recipient"); !e.empty()) return e;
  if (std::string e = CheckHeaderText(s.Login, "login name"); !e.empty()) return e;
  return {};
}

TSmtpResult SendMail(const TSmtpRequest& request, const std::atomic<bool>* cancel) {
  TSmtpResult result;
  if (std::string problem = CheckSmtpRequest(request); !problem.empty()) {
    // A refused request is reported as a malformed URL, with nothing sent.
    result.CurlCode = CURLE_URL_MALFORMAT;
    result.Error = problem;
    return result;
  }
  StartCurl();
  const TBugMailSettings& s = request.Settings;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.CurlCode = CURLE_FAILED_INIT;
    result.Error = "The mail library cannot be started.";
    return result;
  }
  TTransfer t;
  t.Message = &request.Message;
  t.Cancel = cancel;
  char errbuf[CURL_ERROR_SIZE] = {};
  const std::string url = std::string(s.Tls == TMailTls::Implicit ? "smtps://" : "smtp://") +
                          HostForUrl(s.Server) + ":" + std::to_string(s.Port);
  // Envelope addresses go to the server in angle brackets.
  const std::string from = "<" + request.From + ">";
  // Without a login name the sender's mailbox is used, and credentials are set only when there is
  // a password.
  const std::string login = s.Login.empty() ? request.From : s.Login;
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + request.To + ">").c_str());

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for its timeouts, as needed when it runs on a worker thread.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A proxy of the environment serves remote servers, never the machine itself.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // TLS or nothing: a server without STARTTLS ends the exchange before the
  // login or the mail is sent.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // TLS 1.2 is the lowest version accepted, and both the certificate chain and the host name are
  // checked.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!s.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, s.CaFile.c_str());
  if (!s.Password.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, login.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.Password.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMessage);
  curl_easy_setopt(curl, CURLOPT_READDATA, &t);
  // Tells libcurl the message size up front; ReadMessage then supplies exactly that many bytes.
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.Message.size()));
  // The one setting limits the connect, each server reply and the whole transfer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.TimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(s.TimeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(s.TimeoutSeconds));
  // Progress, and with it cancellation, is called only with the progress meter switched on.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // The debug hook only keeps the server's replies; with it set, curl
  // prints nothing.
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Debug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
  // VERBOSE must be on for libcurl to call the debug hook at all.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

  const CURLcode code = curl_easy_perform(curl);
  long reply = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
  // The recipient list is freed only after perform, since libcurl reads it during the exchange.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);

  result.CurlCode = static_cast<int>(code);
  result.ResponseCode = reply;
  // A refusal is the answer that counts, even when the goodbye came later.
  result.ServerReply = t.LastRefusal.empty() ? t.LastReply : t.LastRefusal;
  result.Ok = code == CURLE_OK;
  result.Cancelled = code == CURLE_ABORTED_BY_CALLBACK;
  // Example message: libcurl's text, then its error buffer when that says more, then the reply
  // code and the server's line.
  if (!result.Ok) {
    result.Error = curl_easy_strerror(code);
    if (errbuf[0] != '\0' && std::strcmp(errbuf, result.Error.c_str()) != 0)
      result.Error += std::string(" (") + errbuf + ")";
    if (reply != 0) result.Error += "; last SMTP reply code " + std::to_string(reply);
    if (!result.ServerReply.empty()) result.Error += ": " + result.ServerReply;
  }
  return result;
}

TSmtpSendJob::TSmtpSendJob(TSmtpRequest request, std::function<void(const TSmtpResult&)> done) {
  // The thread writes result_ and reads cancel_ through `this`, so the object must outlive it; the
  // destructor's Join ensures that.
  thread_ = std::thread([this, request = std::move(request), done = std::move(done)]() mutable {
    result_ = SendMail(request, &cancel_);
    // The password leaves memory with the request.
    std::fill(request.Settings.Password.begin(), request.Settings.Password.end(), '\0');
    // Set after result_ is written, so a reader that sees finished_ also sees the result.
    finished_.store(true);
    // A cancelled job does not report back.
    if (done && !cancel_.load()) done(result_);
  });
}

TSmtpSendJob::~TSmtpSendJob() {
  // The thread is asked to stop and then joined, so it has ended before the members it uses are
  // destroyed.
  Cancel();
  Join();
}

void TSmtpSendJob::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace ortax
