// The emulator's Ethernet and card front ends and its other controller
// identities, against the real process over loopback sockets and ptys; the
// emulator's frame and block encoders against the program's own readers.
#include "support/EmuProcess.h"
#include "tools/EmuPtyClient.h"

#include "transport/CardBlock.h"
#include "transport/if_EE_IP.h"

// The emulator's encoders, next to the program's readers they must match.
#include "CardBlocks.h"
#include "EeFrames.h"
#include "FaultInjector.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ortax::test {
namespace {

// ---------------------------------------------------------------------------
// Encoders against the readers

TEST(EmuEncoders, OsziFramesDecodeToTheirRows) {
  const std::vector<std::vector<std::string>> cases = {
      {"1\t2\t3\t4"},
      {"0\t0\t500\t-800", "63\t10\t499\t-800", "-1000\t990\t0\t800"},
      {"7"},
  };
  for (const auto& rows : cases) {
    const std::string line = emu::ee::OsziFrame(rows);
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    ASSERT_EQ(line.front(), '1');
    std::string block, note;
    ASSERT_TRUE(TIFACE_EE_IP::DecodeOsziFrame(line.substr(1, line.size() - 3), block, note)) << note;
    std::string expected;
    for (std::size_t i = 0; i < rows.size(); ++i) expected += (i ? "\r\n" : "") + rows[i];
    EXPECT_EQ(block, expected);
  }
}

TEST(EmuEncoders, CardBlocksDecodeAndMatchTheProgramsEncoder) {
  // The design's example: channel 2, one record of five 5-byte integers.
  const std::string err = emu::card::ErrorRecordBlock(1, 17, 10250);
  TCardBlock b;
  ASSERT_EQ(ParseCardBlock(err, b), TCardParse::Ok);
  EXPECT_EQ(b.Channel, 2);
  EXPECT_EQ(b.Text, "0\t1\t17\t10\t250 \r\n");
  EXPECT_EQ(err, EncodeCardBlock(2, std::vector<std::uint16_t>(5, 5), err.substr(err.size() - 26, 25)));

  const std::string text = emu::card::TextBlock(4, "axis X ready");
  ASSERT_EQ(ParseCardBlock(text, b), TCardParse::Ok);
  EXPECT_EQ(b.Channel, 4);
  EXPECT_EQ(b.Text, "axis X ready");

  const std::string ints = emu::card::IntRecordsBlock(3, {{-5, 0, 70000, -2147483647}, {1, 2, 3, 4}});
  ASSERT_EQ(ParseCardBlock(ints, b), TCardParse::Ok);
  EXPECT_EQ(b.Text, "-5\t0\t70000\t-2147483647 \r\n1\t2\t3\t4 \r\n");

  for (std::uint64_t v : {0ull, 1ull, 129ull, 0x7FFFFFFFFull}) {
    EXPECT_EQ(emu::card::Encode7(v, 5), EncodeCardValue(v, 5)) << v;
  }
  // No block byte is ENQ, DC3 or CR apart from the frame.
  const std::string inner = ints.substr(1, ints.size() - 2);
  EXPECT_EQ(inner.find_first_of(std::string("\x05\x13\r", 3)), std::string::npos);
}

// ---------------------------------------------------------------------------
// TCP front end

class TcpClient {
 public:
  explicit TcpClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~TcpClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const std::string& s) { ASSERT_EQ(send(fd_, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }
  // One line ending in LF, without CR LF; nullopt on time-out or close.
  std::optional<std::string> ReadLine(int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto lf = buf_.find('\n');
      if (lf != std::string::npos) {
        std::string line = buf_.substr(0, lf);
        buf_.erase(0, lf + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      if (!Fill(deadline)) return std::nullopt;
    }
  }
  // True when the server closed the connection within the time.
  bool Closed(int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Fill(deadline)) buf_.clear();
    return eof_;
  }
  std::string Exchange(const std::string& cmd) {
    Send("express send " + cmd + "\r");
    return ReadLine().value_or("<none>");
  }

 private:
  bool Fill(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || eof_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char b[8192];
    const ssize_t n = recv(fd_, b, sizeof b, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buf_.append(b, static_cast<std::size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string buf_;
  bool eof_ = false;
};

struct TcpLink {
  explicit TcpLink(const std::vector<std::string>& options)
      : emu(EmuFrontEnd::Tcp, options), status(emu.port()), command(emu.port()), oszi(emu.port()) {
    status.Send("i\r\n");
    oszi.Send("o\r\n");
    command.Send("c\r\n");
  }
  EmuProcess emu;
  TcpClient status, command, oszi;
};

TEST(EmuTcp, CommandExchangeStatusAndErrorRecords) {
  TcpLink link({"--axes", "3", "--speed", "20"});
  ASSERT_TRUE(link.command.ok() && link.status.ok() && link.oszi.ok());
  EXPECT_EQ(link.command.ReadLine(), "c akn");
  EXPECT_EQ(link.command.Exchange("?ver"), "express akn Vers:PE3-EMU 1.00");
  EXPECT_EQ(link.command.Exchange("!autostatus 0"), "express akn");
  // The end of a move is pushed on the status connection whatever the
  // autostatus mode.
  EXPECT_EQ(link.command.Exchange("!moa 1 2 0"), "express akn");
  EXPECT_EQ(link.status.ReadLine(), "?S5emu@@@-.");
  EXPECT_EQ(link.command.Exchange("?pos"), "express akn 1 2 0");
  // A refused command: "nak" and an error record on the status connection.
  EXPECT_EQ(link.command.Exchange("!nosuchthing 1"), "express nak");
  auto rec = link.status.ReadLine();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->rfind("$E1 ERR\t0\t4\t4\t", 0), 0u) << *rec;
  // The drain of the program's open ends: a bare "?" is not acknowledged,
  // leaves the controller's error number as it was, and no error record
  // follows (the next record is the one asked for below).
  EXPECT_EQ(link.command.Exchange("?err"), "express akn 4");  // read and cleared
  EXPECT_EQ(link.command.Exchange("?"), "express nak");
  EXPECT_EQ(link.command.Exchange("?err"), "express akn 0");
  // Control lines: a record of our own, a forced retry.
  ASSERT_TRUE(link.emu.ControlOk("errorrecord 12 1"));
  rec = link.status.ReadLine();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->rfind("$E1 ERR\t0\t1\t12\t", 0), 0u) << *rec;
  ASSERT_TRUE(link.emu.ControlOk("retry 1"));
  EXPECT_EQ(link.command.Exchange("?pos"), "express retry");
  EXPECT_EQ(link.command.Exchange("?pos"), "express akn 1 2 0");
  // Faults shape the replies as on the serial line.
  ASSERT_TRUE(link.emu.ControlOk("garbage 1"));
  EXPECT_EQ(link.command.Exchange("?pos"), std::string(emu::kGarbageBytes) + "express akn 1 2 0");
}

TEST(EmuTcp, OscilloscopeFramesAndHangup) {
  TcpLink link({});
  EXPECT_EQ(link.command.ReadLine(), "c akn");
  EXPECT_EQ(link.command.Exchange("!oszidatasize 200"), "express akn");
  for (int n = 1; n < 4; ++n) {
    const std::string sel = "!oszichansigsel " + std::to_string(n) + " " + std::to_string(n) + " x";
    EXPECT_EQ(link.command.Exchange(sel), "express akn");
  }
  EXPECT_EQ(link.command.Exchange("?oszirecord"), "express akn 1");
  // A recording: its header as a message line, then one frame with every row.
  std::vector<std::string> messages;
  int frames = 0, rows = 0;
  while (frames == 0) {
    auto line = link.oszi.ReadLine();
    ASSERT_TRUE(line) << "recording incomplete after " << messages.size() << " message lines";
    if (line->front() == '1') {
      std::string block, note;
      ASSERT_TRUE(TIFACE_EE_IP::DecodeOsziFrame(line->substr(1), block, note)) << note;
      ++frames;
      rows += 1 + static_cast<int>(std::count(block.begin(), block.end(), '\n'));
      EXPECT_EQ(block.substr(0, block.find('\r')), "0\t0\t0\t0");
      const size_t second = block.find('\n') + 1;
      EXPECT_EQ(block.substr(second, block.find('\r', second) - second), "0\t1\t0\t0");
    } else if (line->front() == '3') {
      messages.push_back(line->substr(1));
    }
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "200\t4\t62.5\t1\t0\t0\t0\t0\t0;X;1;Position [um]\t1;X;1;Velocity [um/s]\t2;X;1;Sine [mV]\t3;X;1;Step [mV]");
  EXPECT_EQ(rows, 200);
  // Hang-up closes every connection.
  EXPECT_TRUE(link.emu.ControlOk("hangup"));
  EXPECT_TRUE(link.command.Closed());
  EXPECT_TRUE(link.status.Closed());
  EXPECT_TRUE(link.oszi.Closed());
}

// ---------------------------------------------------------------------------
// Card front end

TEST(EmuCard, BlocksBetweenTextLines) {
  EmuProcess emu(EmuFrontEnd::Card, {"--identity", "PP", "--speed", "0"});
  PtyClient pty(emu.path());
  ASSERT_TRUE(pty.ok());
  pty.Send("?ver");
  pty.Send("!nosuchthing 1");  // refused: an error record
  pty.Send("?oszirecord");
  pty.Send("?pos");
  std::vector<std::string> lines;
  std::vector<TCardBlock> blocks;
  TCardStreamParser parser;
  TCardStreamParser::TSink sink;
  sink.OnLine = [&](const std::string& l) { lines.push_back(l); };
  sink.OnBlock = [&](const TCardBlock& b) { blocks.push_back(b); };
  sink.OnDrop = [&](TCardStreamParser::TDrop, TCardParse why, std::size_t) { ADD_FAILURE() << CardParseText(why); };
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while ((lines.size() < 3 || blocks.size() < 6) && Clock::now() < deadline) {
    const std::string bytes = pty.ReadRaw(200);
    parser.Take(bytes.data(), bytes.size(), sink);
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Vers:PP3-EMU 1.00\r");
  EXPECT_EQ(lines[1], "1\r");
  EXPECT_EQ(lines[2], "0 0 0\r");
  // The error record, then the recording (512 rows by default): its header
  // as a text block and three blocks of rows on channel 3, the last rows on 1.
  ASSERT_EQ(blocks.size(), 6u);
  EXPECT_EQ(blocks[0].Channel, 2);
  EXPECT_EQ(blocks[0].Text.rfind("0\t4\t4\t", 0), 0u) << blocks[0].Text;
  for (int i = 1; i < 5; ++i) EXPECT_EQ(blocks[static_cast<std::size_t>(i)].Channel, 3);
  EXPECT_EQ(blocks[5].Channel, 1);
  EXPECT_EQ(blocks[1].Text.rfind("512\t4\t62.5\t1\t0\t0\t0\t0\t0;X;1;Position [um]\t", 0), 0u) << blocks[1].Text;
  EXPECT_EQ(blocks[2].Text.substr(0, blocks[2].Text.find('\r')), "0\t0\t0\t0 ");
  size_t rows = 0;
  for (int i = 2; i < 6; ++i) {
    const auto& t = blocks[static_cast<std::size_t>(i)].Text;
    rows += static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
  }
  EXPECT_EQ(rows, 512u);
  // A report of our own on channel 4.
  ASSERT_TRUE(emu.ControlOk("block 4 hello card"));
  blocks.clear();
  while (blocks.empty() && Clock::now() < deadline) {
    const std::string bytes = pty.ReadRaw(200);
    parser.Take(bytes.data(), bytes.size(), sink);
  }
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Channel, 4);
  EXPECT_EQ(blocks[0].Text, "hello card");
}

// ---------------------------------------------------------------------------
// Identities and the "U" protocol

TEST(EmuIdentity, VersionTextsAndOldControllerProbe) {
  struct Case {
    const char* identity;
    const char* version;
    bool old;
  };
  const Case cases[] = {
      {"PP", "Vers:PP3-EMU 1.00", false},   {"PE", "Vers:PE3-EMU 1.00", false},
      {"FR", "Vers:FR3-EMU 1.00", false},   {"VD", "Vers:VD3-EMU 1.00", false},
      {"ndr", "Vers:ND", true},             {"VANTIK", "Vers:VP3-U 1.00", true},
      {"FERRO", "Vers:FR3-U 1.00", true},   {"VANTIKPC", "Vers:MC-PC-U-V13", true},
      {"VantikServo", "Vers:VD3-U 1.00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    EmuProcess emu({"--identity", c.identity});
    PtyClient pty(emu.path());
    ASSERT_TRUE(pty.ok());
    EXPECT_EQ(pty.Query("?ver"), c.old ? "ERR" : c.version);
    pty.SendRaw(std::string("U\x07" "b\rUP\r"));
    EXPECT_EQ(pty.ReadLine(), c.old ? c.version : "ERR");
    if (!c.old) {
      EXPECT_EQ(pty.Query("?gearnumerator"), "100 100 100");
    }
  }
}

TEST(EmuUProtocol, PositionsMovesAndQueries) {
  using namespace std::string_literals;
  EmuProcess emu({"--identity", "VANTIK", "--speed", "0"});
  PtyClient pty(emu.path());
  ASSERT_TRUE(pty.ok());
  // Position values in ten-thousandths, then the absolute move.
  pty.SendRaw("U\x00" "125000\rU\x01" "-5000\rU\x02" "0\r"s);
  pty.SendRaw(std::string("U\x07r\rUP\r"));
  EXPECT_EQ(pty.ReadLine(), "@@@-.");
  EXPECT_EQ(pty.Query("Ux"), "125000");
  EXPECT_EQ(pty.Query("Uy"), "-5000");
  // A command byte that is CR itself (pitch of X) is no line end.
  pty.SendRaw(std::string("U\r20000\r"));
  EXPECT_EQ(pty.Query("UF"), "@@@-.");
  EXPECT_EQ(pty.Query("UK"), "7");
  // Relative move and SetPos.
  pty.SendRaw("U\x00" "10000\rU\x01" "0\rU\x02" "0\r"s);
  pty.SendRaw(std::string("U\x07v\rUP\r"));
  EXPECT_EQ(pty.ReadLine(), "@@@-.");
  EXPECT_EQ(pty.Query("Ux"), "135000");
  pty.SendRaw(std::string("U\x07p\rUP\r"));
  EXPECT_EQ(pty.ReadLine(), "@@@-.");
  EXPECT_EQ(pty.Query("Ux"), "10000");
  EXPECT_EQ(pty.Query("Ua"), "ERR");  // no fourth axis
}

}  // namespace
}  // namespace ortax::test
