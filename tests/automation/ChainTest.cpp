// Chains: the table and its rows, the soft-limit check, chain files and
// the BG1 import, and runs on the scripted API.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "automation/Chain.h"
#include "automation/ChainThread.h"
#include "automation/ProgTestSupport.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// Rows of X values (Y = 10 × X), from row 1 on.
TChainTable Table(const std::vector<double>& xs) {
  // Row i+1 gets X in column 1 and 10·X in column 2; other columns are left unset, so {1, 2}
  // yields rows (1, 10) and (2, 20).
  TChainTable t;
  for (size_t i = 0; i < xs.size(); ++i) {
    t.SetValue(static_cast<int32_t>(i) + 1, 1, xs[i]);
    t.SetValue(static_cast<int32_t>(i) + 1, 2, 10 * xs[i]);
  }
  return t;
}

TEST(ChainTable, CellsRowsAndEditing) {
  TChainTable t = Table({1, 2, 3});
  // Cells are formatted eight wide with four decimals.
  EXPECT_EQ(t.Cell(1, 1), "  1.0000");
  EXPECT_EQ(t.UsedRows(), 3);
  // Inserting at row 2 pushes the old row 2 down to row 3; deleting row 2 brings it back up.
  t.InsertRow(2);
  EXPECT_EQ(t.Cell(2, 1), "");
  EXPECT_EQ(t.Value(3, 1), 2.0);
  t.DeleteRow(2);
  EXPECT_EQ(t.Value(2, 1), 2.0);
  // Row 0 wraps around to the last used row, 3, while a row inside the range stays as it is.
  EXPECT_EQ(t.WrapRow(0, 2), 3);
  EXPECT_EQ(t.WrapRow(2, 2), 2);
  t.SetCell(2, 2, "2,5");
  EXPECT_EQ(t.Value(2, 2), 2.5);  // either decimal separator

  const std::array<bool, 4> all{true, true, true, true};
  // The target takes X and Y from the row and zero for the other axes; row 3 is marked Last
  // because row 4 is empty, while an empty or out-of-range row sets Stop.
  const TChainRow r2 = ReadChainRow(t, 2, 0, 2, all);
  EXPECT_FALSE(r2.Stop);
  EXPECT_FALSE(r2.Last);
  EXPECT_EQ(r2.Target, (TAxisVector{2, 2.5, 0, 0}));
  EXPECT_TRUE(ReadChainRow(t, 3, 0, 2, all).Last);  // row 4 is empty
  EXPECT_TRUE(ReadChainRow(t, 4, 0, 2, all).Stop);
  EXPECT_TRUE(ReadChainRow(t, 1000, 0, 2, all).Stop);
  // A cell that cannot be parsed stops the run with a problem text that names its row and axis.
  t.SetCell(2, 1, "zwei");
  const TChainRow bad = ReadChainRow(t, 2, 0, 2, all);
  EXPECT_TRUE(bad.Stop);
  EXPECT_NE(bad.Problem.find("Zeile 2, Achse X"), std::string::npos) << bad.Problem;
  // A column that is not enabled is not looked at.
  EXPECT_FALSE(ReadChainRow(t, 2, 0, 2, {false, true, true, true}).Stop);
}

// Only X has limits, 0 to 100: row 1 (-5) and row 3 (150) violate them, and clamping moves these
// to the bounds while leaving Y at 1500.
TEST(ChainTable, LimitsAreFoundAndClamped) {
  TChainTable t = Table({-5, 50, 150});
  std::array<TAxisLimits, 4> limits{};
  limits[0] = {true, 0, 100};
  const auto v = ChainLimitViolations(t, 2, limits);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Row, 1);
  EXPECT_EQ(v[1].Value, 150);
  ClampChain(t, 2, limits);
  EXPECT_EQ(t.Value(1, 1), 0.0);
  EXPECT_EQ(t.Value(3, 1), 100.0);
  EXPECT_EQ(t.Value(3, 2), 1500.0);  // Y has no limits
  EXPECT_TRUE(ChainLimitViolations(t, 2, limits).empty());
}

// Saving with three axes writes one CRLF-terminated "MoveAbs" line per row, with a 0 for the unset
// third column and no padding on the numbers.
TEST(ChainFile, RoundTripAndWhatAnImportStopsAt) {
  test::TempDir dir;
  const std::string f = dir.file("k.oxc");
  std::string error;
  std::vector<std::string> notes;
  TChainTable t = Table({1.5, -2});
  ASSERT_TRUE(SaveChainFile(f, t, 3, error)) << error;
  EXPECT_EQ(test::ReadFileBytes(f), "MoveAbs 1.5 15 0\r\nMoveAbs -2 -20 0\r\n");
  TChainTable back;
  ASSERT_TRUE(LoadChainFile(f, back, 3, notes, error)) << error;
  EXPECT_EQ(back.Value(2, 2), -20.0);
  EXPECT_EQ(back.Cell(1, 3), "  0.0000");
  EXPECT_TRUE(notes.empty());

  // The blank line is skipped and the doubled spaces are accepted, but the import stops at the Rem
  // line, so "5 6" is never loaded and two rows are used.
  test::WriteFileBytes(f, "MoveAbs 1 2\r\n\r\nMoveAbs  3  4\r\nRem stop here\r\nMoveAbs 5 6\r\n");
  ASSERT_TRUE(LoadChainFile(f, back, 2, notes, error));
  EXPECT_EQ(back.UsedRows(), 2);
  EXPECT_EQ(back.Value(2, 2), 4.0);

  test::WriteFileBytes(f, "MoveAbs 1 x\r\n");
  ASSERT_TRUE(LoadChainFile(f, back, 2, notes, error));
  EXPECT_EQ(back.Cell(1, 2), "") << "a bad number never becomes a target";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Zeile 1"), std::string::npos);

  // With 1005 lines, the rows beyond kChainRows are dropped and a single note counts them, here 6.
  std::string many;
  for (int i = 0; i < 1005; ++i) many += "MoveAbs 1 1\r\n";
  test::WriteFileBytes(f, many);
  notes.clear();
  ASSERT_TRUE(LoadChainFile(f, back, 2, notes, error));
  EXPECT_EQ(back.UsedRows(), kChainRows);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("6 Zeilen"), std::string::npos) << notes[0];

  // A missing file or unreadable content makes the load return false and leaves the table exactly
  // as it was.
  TChainTable kept = Table({7});
  EXPECT_FALSE(LoadChainFile(dir.file("missing.oxc"), kept, 2, notes, error));
  test::WriteFileBytes(f, std::string("\x7F" "ELF\0\0", 6));
  EXPECT_FALSE(LoadChainFile(f, kept, 2, notes, error));
  EXPECT_EQ(kept.Value(1, 1), 7.0);
}

// Builds a 13-byte record: byte 0 is the type, bytes 1 to 4 and 5 to 8 hold the two floats least
// significant byte first, and the last four bytes stay zero.
std::string Bg1Record(unsigned char type, float x, float y) {
  std::string r(13, '\0');
  r[0] = static_cast<char>(type);
  uint32_t ux = 0, uy = 0;
  std::memcpy(&ux, &x, 4);
  std::memcpy(&uy, &y, 4);
  for (int i = 0; i < 4; ++i) {
    r[1 + static_cast<size_t>(i)] = static_cast<char>((ux >> (8 * i)) & 0xFF);
    r[5 + static_cast<size_t>(i)] = static_cast<char>((uy >> (8 * i)) & 0xFF);
  }
  return r;
}

TEST(ChainFile, Bg1TakesPositionRecordsOnly) {
  test::TempDir dir;
  const std::string f = dir.file("p.bg1");
  // Only the type 11 and 13 records become rows 1 and 2; the type 9 record is passed over, the NaN
  // record gives the single note for record 4, and the short tail adds no row.
  test::WriteFileBytes(f, Bg1Record(9, 1, 1) + Bg1Record(11, 2.5f, -1) + Bg1Record(13, 3, 4) +
                              Bg1Record(10, std::nanf(""), 0) + "tail");
  TChainTable t = Table({0, 0, 0, 9});
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(ImportBg1File(f, t, notes, error)) << error;
  EXPECT_EQ(t.Value(1, 1), 2.5);
  EXPECT_EQ(t.Value(1, 2), -1.0);
  EXPECT_EQ(t.Value(2, 1), 3.0);
  EXPECT_EQ(t.Value(2, 3), 0.0);
  EXPECT_EQ(t.Value(4, 1), 9.0) << "the table is not cleared first";
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("Datensatz 4"), std::string::npos);

  std::string many;
  // 1002 position records overflow the table, and a single note counts the 3 left over.
  for (int i = 0; i < 1002; ++i) many += Bg1Record(12, 1, 1);
  test::WriteFileBytes(f, many);
  notes.clear();
  ASSERT_TRUE(ImportBg1File(f, t, notes, error));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("3 Positionen"), std::string::npos) << notes[0];
}

// ---------------------------------------------------------------------------
// runs

class TChainTestHost : public TChainHost {
 public:
  // The host drops status, position, row and joystick calls and records only error boxes and
  // reached rows; those come from the chain's thread, so the list is guarded by a mutex.
  void StatusText(const std::string&) override {}
  void Position(const TAxisVector&) override {}
  void SelectRow(int32_t) override {}
  void Joystick(bool) override {}
  void ErrorBox(const std::string& text) override { Add("error " + text); }
  void Reached(int32_t row, const TAxisVector&) override { Add("row " + std::to_string(row)); }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> l(m_);
    return events_;
  }
  // Blocks until event e has been seen count times, or returns false after 10 seconds so that a
  // stalled run fails instead of hanging.
  bool WaitFor(const std::string& e, long count = 1) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10),
                        [&] { return std::count(events_.begin(), events_.end(), e) >= count; });
  }

 private:
  // The event is pushed under the lock and waiters are woken after it is released.
  void Add(std::string e) {
    {
      std::lock_guard<std::mutex> l(m_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

std::vector<std::string> Rows(const std::vector<int>& rows) {
  std::vector<std::string> out;
  for (int r : rows) out.push_back("row " + std::to_string(r));
  return out;
}

TEST(ChainThread, RangesAndEmptyCellsEndTheRun) {
  struct TCase {
    TChainPars pars;
    std::vector<double> xs;
    std::vector<int> rows;
  };
  // With the first flag false, the two numbers bound the rows run (3 to 5 of 6); with it true, the
  // whole list runs; an end of 0 runs on to the last used row.
  const std::vector<TCase> cases = {
      {{false, 3, 5}, {1, 2, 3, 4, 5, 6}, {3, 4, 5}},
      {{true, 3, 5}, {1, 2, 3}, {1, 2, 3}},  // complete: the whole list
      {{false, 2, 0}, {1, 2, 3}, {2, 3}},
  };
  for (const TCase& c : cases) {
    test::TScriptApi api;
    TChainTestHost host;
    TChainThread t(c.pars, Table(c.xs), 2, api, host);
    t.Start();
    t.Join();
    EXPECT_EQ(t.EndReason(), TChainEnd::Completed);
    EXPECT_EQ(host.Events(), Rows(c.rows));
  }
  // An empty cell in row 4 of a ticked axis ends the chain after row 3.
  test::TScriptApi api;
  TChainTestHost host;
  TChainTable table = Table({1, 2, 3, 4, 5});
  // The empty Y cell in row 4 ends the run after row 3, and only three moves are sent.
  table.SetCell(4, 2, "");
  TChainThread t({}, table, 2, api, host);
  t.Start();
  t.Join();
  EXPECT_EQ(host.Events(), Rows({1, 2, 3}));
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{"MoveAbs(1 10 0 0, 1, 1 1 1 1)", "MoveAbs(2 20 0 0, 1, 1 1 1 1)",
                                                   "MoveAbs(3 30 0 0, 1, 1 1 1 1)"}));
}

// In relative mode every move is a MoveRel, and row 2 is sent with its own values, 2 and 20,
// rather than as the difference from row 1.
TEST(ChainThread, RelativeRowsAreDistancesFromWhereTheAxesStand) {
  test::TScriptApi api;
  TChainTestHost host;
  TChainPars pars;
  pars.Relative = true;
  TChainThread t(pars, Table({1, 2}), 2, api, host);
  t.Start();
  t.Join();
  EXPECT_EQ(t.EndReason(), TChainEnd::Completed);
  const std::vector<std::string> moves = api.Moves();
  ASSERT_EQ(moves.size(), 2u);
  for (const std::string& m : moves) EXPECT_EQ(m.rfind("MoveRel(", 0), 0u) << m;
  EXPECT_NE(moves[1].find("2 20 0 0"), std::string::npos) << moves[1];
}

TEST(ChainThread, ContinuousRunsWrapBothWays) {
  test::TScriptApi api;
  TChainTestHost host;
  TChainThread t({}, Table({1, 2, 3}), 2, api, host);
  t.Continuous = true;
  // This wait mode holds the run at each reached row, so Prev and Next decide which row comes
  // next: Prev at row 1 jumps to row 3, and Next at row 3 goes back to row 1.
  t.SetWaitMode(true, false, 0);
  t.Start();
  ASSERT_TRUE(host.WaitFor("row 1"));
  t.Prev();  // previous at the first row: on at the last
  ASSERT_TRUE(host.WaitFor("row 3"));
  t.Next();  // next at the last row: on at the first
  ASSERT_TRUE(host.WaitFor("row 1", 2));
  t.Stop();
  t.Join();
  EXPECT_EQ(t.EndReason(), TChainEnd::Stopped);
  EXPECT_EQ(host.Events(), Rows({1, 3, 1}));
}

// The inker offsets shift the target, X 1 + 0.5 = 1.5 and Y 10 − 0.5 = 9.5, and after the move
// output 0 is switched on and then off.
TEST(ChainThread, TheInkerPulsesAfterEachMoveWithItsOffsets) {
  test::TScriptApi api;
  TChainTestHost host;
  TChainPars p;
  p.InkerDelay = 1;
  p.InkerOffset = {0.5, -0.5, 0, 0};
  TChainThread t(p, Table({1}), 2, api, host);
  t.Inker = true;
  t.Start();
  t.Join();
  std::vector<std::string> calls;
  for (const auto& c : api.AllCalls())
    if (c.rfind("Move", 0) == 0 || c.rfind("SetDigitalOutput", 0) == 0) calls.push_back(c);
  EXPECT_EQ(calls, (std::vector<std::string>{"MoveAbs(1.5 9.5 0 0, 1, 1 1 1 1)", "SetDigitalOutput(0, 1)",
                                             "SetDigitalOutput(0, 0)"}));
}

TEST(ChainThread, AFailedMoveOrABadCellEndsTheRunThere) {
  {
    test::TScriptApi api;
    // A failing MoveAbs ends even a continuous run after its first move, with a failure text
    // naming row 1 and the error box already shown.
    api.Results["MoveAbs"] = 4015;
    TChainTestHost host;
    TChainThread t({}, Table({1, 2, 3}), 2, api, host);
    t.Continuous = true;
    t.Start();
    t.Join();
    EXPECT_EQ(t.EndReason(), TChainEnd::Failed);
    EXPECT_EQ(api.Moves().size(), 1u);
    EXPECT_NE(t.FailureText().find("Zeile 1"), std::string::npos) << t.FailureText();
    EXPECT_TRUE(t.FailureReported()) << "its box was shown";
  }
  {
    test::TScriptApi api;
    TChainTestHost host;
    TChainTable table = Table({1, 2, 3});
    // An unparsable cell in row 2 ends the run as Failed after only row 1 has moved.
    table.SetCell(2, 1, "1..5");
    TChainThread t({}, table, 2, api, host);
    t.Start();
    t.Join();
    EXPECT_EQ(t.EndReason(), TChainEnd::Failed);
    EXPECT_EQ(api.Moves().size(), 1u);
  }
}

TEST(ChainThread, UntickingTheLastAxisEndsTheRun) {
  test::TScriptApi api;
  TChainTestHost host;
  TChainThread t({}, Table({1, 2, 3}), 2, api, host);
  t.SetWaitMode(true, false, 0);
  t.Start();
  ASSERT_TRUE(host.WaitFor("row 1"));
  // Unticking both axes while the run waits at row 1 leaves nothing to move, so it ends as Stopped
  // after the single move.
  t.SetAxisEnabled(2, false);
  t.SetAxisEnabled(1, false);
  t.Join();
  EXPECT_EQ(t.EndReason(), TChainEnd::Stopped);
  EXPECT_EQ(api.Moves().size(), 1u);
}

}  // namespace
}  // namespace ortax
