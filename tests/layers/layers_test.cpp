// The folders of the program form layers that depend one way, ground to top:
// platform, core, then music and display, raster, render, scene, app. A file
// may include from its own folder or from a lower layer; an include that
// reaches sideways or up would let a lower layer depend on a higher one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rank of each folder of the program; music and display stand side by side.
const std::map<std::string, int> layer_rank = {
    {"platform", 0}, {"core", 1}, {"music", 2}, {"display", 2}, {"raster", 3},
    {"render", 4},   {"scene", 5}, {"app", 6},
};

// The includes of one file that break the layering: those that name a
// folder of a higher layer, or another folder of the same layer.
std::vector<std::string> wrong_includes(const std::string& folder, const std::string& text) {
  std::vector<std::string> wrong;
  const int own = layer_rank.at(folder);
  static const std::regex include_line(R"(^\s*#\s*include\s*"([a-z_]+)/[^"]*")");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, include_line)) continue;
    const std::string target = m[1];
    if (target == folder) continue;
    const auto it = layer_rank.find(target);
    // Anything that is not a folder of the program (tools, tests, bench)
    // stands above all of it.
    if (it == layer_rank.end() || it->second >= own) wrong.push_back(line);
  }
  return wrong;
}

TEST(Layers, CheckerFindsIncludesThatReachUpOrSideways) {
  const std::string text =
      "#include <cstdint>\n"
      "#include \"render/vec3.h\"\n"
      "#include \"core/arena.h\"\n"
      "#include \"scene/lamp.h\"\n"
      "  #  include \"display/framebuffer.h\"\n"
      "#include \"tools/capture/x.h\"\n"
      "// #include \"app/timeline.h\" is a comment, not an include\n";
  const std::vector<std::string> wrong = wrong_includes("render", text);
  ASSERT_EQ(wrong.size(), 2u);
  EXPECT_EQ(wrong[0], "#include \"scene/lamp.h\"");
  EXPECT_EQ(wrong[1], "#include \"tools/capture/x.h\"");
  EXPECT_EQ(wrong_includes("music", "#include \"display/overlay.h\"\n").size(), 1u);
  EXPECT_TRUE(wrong_includes("app", "#include \"scene/sim.h\"\n#include \"platform/platform.h\"\n").empty());
}

TEST(Layers, NoFileOfTheProgramIncludesFromAHigherLayer) {
  namespace fs = std::filesystem;
  const fs::path root = TARNIS_SOURCE_DIR;
  int files = 0;
  for (const auto& [folder, rank] : layer_rank) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      ++files;
      for (const std::string& line : wrong_includes(folder, text.str())) {
        ADD_FAILURE() << fs::relative(entry.path(), root).string() << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 50);  // the tree was found and read
}

}  // namespace
