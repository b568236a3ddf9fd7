// The failure of loading a position correction file.
#pragma once

#include <stdexcept>
#include <string>

namespace ortax {

// Raised when a correction file is missing, unreadable or malformed. The
// message starts with the program's text "Korrekturtabelle <file>
// fehlerhaft !!" and names in brackets what is wrong.
class ECorrectionError : public std::runtime_error {
 public:
  ECorrectionError(const std::string& fileName, const std::string& detail)
      : std::runtime_error("Korrekturtabelle " + fileName + " fehlerhaft !!" +
                           (detail.empty() ? std::string() : " (" + detail + ")")),
        FileName(fileName),
        Detail(detail) {}

  std::string FileName;
  std::string Detail;
};

}  // namespace ortax
