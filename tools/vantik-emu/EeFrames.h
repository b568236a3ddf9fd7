// Texts of the Ethernet controller's line server (TCP port 9001 on a real
// controller): reply lines of the command connection, the lines pushed on the
// status/error connection and the frames pushed on the oscilloscope
// connection. Pure functions; every text ends in CR LF where the server's
// lines do. Kept free of the server so that a test can put them next to the
// program's reader.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu::ee {

// Reply of the command connection: word 0 echoes a word of the request,
// word 1 is the verdict, the rest is the controller's answer.
enum class Verdict { Akn, Retry, Nak };
std::string ReplyLine(std::string_view echo, Verdict verdict, std::string_view answer = {});
// The server's refusal of a request it does not understand.
std::string ProtocolErrorLine();

// Status connection: a status line of the controller ("@@@-." ...), read by
// the program from the seventh character on.
std::string StatusPushLine(std::string_view status);
// Status connection: an error or information message; the program passes
// the text after the first blank on.
std::string MessagePushLine(std::string_view text);
// An error-channel record (head TAB type 0 TAB axis index TAB error number
// TAB seconds TAB milliseconds) as a message line.
std::string ErrorRecordText(int axisIndex, int errorNumber, long long runTimeMs);
std::string ErrorRecordLine(int axisIndex, int errorNumber, long long runTimeMs);
// A text record (type 99).
std::string TextRecordLine(std::string_view text);

// Oscilloscope connection: a data frame holding rows of up to four values
// separated by TAB. The reader turns it back into the rows joined by CR LF;
// an empty row list gives a frame without rows. Rows must not hold "&", CR or
// LF (such characters are replaced by blanks).
std::string OsziFrame(const std::vector<std::string>& rows);
// Rows of four integers.
std::string OsziFrame(const std::vector<std::array<long long, 4>>& rows);
// An oscilloscope message line and a comment line (ignored by the reader).
std::string OsziMessageLine(std::string_view text);
std::string OsziCommentLine(std::string_view text);

}  // namespace ortax::emu::ee
