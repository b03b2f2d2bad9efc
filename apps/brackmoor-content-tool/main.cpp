// brackmoor-content-tool: writes the generated content (humanoid animation, synthesised sounds, textures)
// into the content folder, or with --check reports whether the committed files are up to date.
#include "apps/brackmoor-content-tool/GeneratedTextures.h"
#include "apps/brackmoor-content-tool/HumanoidAnimation.h"
#include "apps/brackmoor-content-tool/SynthesizedSounds.h"
#include "engine/core/Resources.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace {

using bm::contenttool::GeneratedFiles;

// Builds the chosen content in memory as one map from relative path to bytes, then writes it under
// the content root or compares it with the files there. main merges the generators' maps and
// passes them to Run, whose result is the exit code. Writing stops with 1 at the first failure and
// leaves the files already written; checking goes through the whole map, names each stale file and
// only then returns 1.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Run(const GeneratedFiles& files, const std::filesystem::path& root, bool check) {
    int stale = 0;
    for (const auto& [relative, bytes] : files) {
        const std::filesystem::path path = root / relative;
        if (check) {
            // A missing file has to be tested for by itself: ReadAll gives an empty string for it,
            // which would match a file meant to be empty.
            if (!std::filesystem::exists(path) || ReadAll(path) != bytes) {
                std::cerr << "[ContentTool] out of date: " << relative << "\n";
                ++stale;
            }
            continue;
        }
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps newline bytes untranslated, so that a later --check compares equal.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed open leaves the stream in a failed state, so this test catches that as well as
        // a failed write.
        if (!out) {
            std::cerr << "[ContentTool] cannot write " << path.string() << "\n";
            return 1;
        }
    }
    if (check && stale > 0) {
        std::cerr << "[ContentTool] " << stale << " file(s) differ; run brackmoor-content-tool to regenerate\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates Brackmoor's animation, sound and texture content"};
    std::string content;
    std::string what = "all";
    bool check = false;
    app.add_option("what", what, "animation, audio, textures or all")->check(CLI::IsMember({"animation", "audio", "textures", "all"}));
    app.add_option("--content", content, "content folder (default: the one the game finds)");
    app.add_flag("--check", check, "compare with the files on disk instead of writing them");
    CLI11_PARSE(app, argc, argv);

    const std::filesystem::path root = content.empty() ? bm::Resources::FindContentRoot() : std::filesystem::path(content);
    GeneratedFiles files;
    if (what == "all" || what == "animation") files.merge(bm::contenttool::GenerateHumanoidAnimation());
    if (what == "all" || what == "audio") files.merge(bm::contenttool::GenerateSounds());
    if (what == "all" || what == "textures") files.merge(bm::contenttool::GenerateTextures());
    return Run(files, root, check);
}
