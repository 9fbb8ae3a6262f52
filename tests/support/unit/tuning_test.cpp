/*
 * Checks that tuning lookups fall back instead of failing, and that dump switches, paths and
 * writes behave when something is off. Tuning::parse turns YAML text into a tree, which is read by
 * key or handed over as the dump configuration. The dump settings are process-wide and outlive the
 * test that sets them.
 */
#include "support/tuning.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/dump_config.h"
#include "support/scope_exit.h"

namespace qohdr {
namespace {

TEST(Tuning, AnythingButAValueOfTheRightKindGivesTheFallback) {
  const Tuning root =
      Tuning::parse("a: {gain: 1.5, empty: , word: abc, nan: .nan, list: [1, 2]}").value();
  EXPECT_EQ(root["a"]["gain"].value_or(7.f), 1.5f);
  EXPECT_EQ(root["a"]["list"].elements().at(1).as<int>(), 2);
  // .nan is a valid float and still gives the fallback. Looking further below a scalar, a list or
  // a missing key gives a false node, not an exception.
  for (const char* key : {"empty", "word", "nan", "list", "missing"}) {
    EXPECT_EQ(root["a"][key].value_or(7.f), 7.f) << key;
    EXPECT_FALSE(root["a"][key]["deeper"]["still"]) << key;
  }
  EXPECT_FALSE(root["a"]["empty"].as<std::string>());
  EXPECT_FALSE(root["a"]["missing"]);  // looking did not create it
}

TEST(Tuning, TellsAnEmptyFileFromAMalformedOrMissingOne) {
  // Empty text parses well into a node that tests false; malformed text gives no value at all.
  EXPECT_FALSE(Tuning::parse("").value());
  EXPECT_FALSE(Tuning::parse("algo_params: [merge: {wide\n\t- :").has_value());
  EXPECT_FALSE(Tuning::load("/no/such/file.yaml").has_value());
}

TEST(DumpConfig, OnlyBooleanTruthTurnsASwitchOn) {
  // The YAML word yes counts as true, but the number 1 does not.
  const Tuning switches = Tuning::parse("{SEG: yes, INPUT: 1, FINAL_IMG: true}").value();
  set_dump_config(switches);
  set_dump_prefix("p/");
  EXPECT_EQ(get_dump_file_path("SEG", "", "jpg"), "p/SEG.jpg");
  // A nonempty second argument is joined to the name with a dash; a switch that is off gives an
  // empty path.
  EXPECT_EQ(get_dump_file_path("SEG", "90", "jpg"), "p/SEG-90.jpg");
  EXPECT_EQ(get_dump_file_path("INPUT", "", "jpg"), "");

  EXPECT_TRUE(load_dump_stage_flags(switches));
  // An empty configuration is reported as false and leaves the flags loaded before it, as the next
  // two checks show.
  EXPECT_FALSE(load_dump_stage_flags({}));
  EXPECT_TRUE(dump_stages().final_img);
  EXPECT_FALSE(dump_stages().input);
}

TEST(DumpConfig, ADumpThatCannotBeWrittenIsRefusedQuietly) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path scratch =
      std::filesystem::path(testing::TempDir()) / ("dumps-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const ScopeExit remove_scratch([&] { std::filesystem::remove_all(scratch); });
  const std::string folder = scratch.string() + "/";
  const cv::Mat image(4, 4, CV_8UC1, cv::Scalar(7));
  EXPECT_TRUE(dump_mat_to_file(image, folder + "dump.png"));
  EXPECT_FALSE(dump_mat_to_file(cv::Mat(), folder + "empty.png"));
  // imwrite throws for an extension it has no encoder for; here that must come back as false.
  EXPECT_FALSE(dump_mat_to_file(image, folder + "unknown.format"));
  EXPECT_FALSE(dump_mat_to_file(image, folder + "missing/dump.png"));
}

}  // namespace
}  // namespace qohdr
