// The link window tests run with ORTAX_DATA_DIR pointing into a fresh
// folder, so the protocol window's default settings folder
// (<data folder>/Brell/Vantik4/) never touches the user's real one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/TempDir.h"

namespace {

class DataDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<ortax::test::TempDir>();
    setenv("ORTAX_DATA_DIR", dir_->path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORTAX_DATA_DIR");
    dir_.reset();
  }

 private:
  std::unique_ptr<ortax::test::TempDir> dir_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DataDirEnvironment);

}  // namespace
