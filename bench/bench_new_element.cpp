// The new animation element dialog with many pictures: adding N chosen
// files to the list (read, probed, appended) and deleting every other row.
// Run with 200 and 400 pictures: the time per picture must stay flat, so
// the list work grows linearly and the dialog stays responsive.
#include "editor/editor.h"
#include "imaging/image_library.h"
#include "import/new_element_commands.h"
#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <filesystem>
#include <fstream>

namespace tphcq {
namespace {

class ChoosingUi : public Ui {
public:
    std::string answer;
    void showMessage(const std::string&, const std::string&, MessageIcon) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<int> inputInteger(const std::string&, const std::string&, int) override { return std::nullopt; }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    std::string chooseFiles(const FileChooserRequest&) override { return answer; }

protected:
    std::string fileDialog(bool, const FileDialogSettings&) override { return {}; }
};

// N pictures of 320 x 240 as PNG in a fresh folder; their paths joined by ";".
std::string makePictures(const std::filesystem::path& folder, int n)
{
    std::filesystem::create_directories(folder);
    cv::Mat picture(240, 320, CV_8UC4);
    std::string joined;
    for (int i = 0; i < n; ++i) {
        picture.setTo(cv::Scalar(i % 256, (i * 7) % 256, 90, 255));
        const std::vector<std::uint8_t> bytes = encodeImage(picture, "png");
        const std::string path = (folder / ("picture " + std::to_string(i) + ".png")).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        if (!joined.empty()) joined += ';';
        joined += path;
    }
    return joined;
}

void BM_AddPicturesToTheList(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("tphcq-bench-pictures-" + std::to_string(n));
    ChoosingUi ui;
    ui.answer = makePictures(folder, n);
    EditorView view;
    Editor editor(ui, view);
    for (auto _ : state) {
        PictureList list;
        benchmark::DoNotOptimize(addPicturesToList(editor, list, "100"));
        std::vector<int> everyOther;
        for (int r = 0; r < list.size(); r += 2) everyOther.push_back(r);
        benchmark::DoNotOptimize(list.removeRows(everyOther));
    }
    // Seconds per picture: flat from 200 to 400 when nothing is quadratic.
    state.counters["per_picture"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AddPicturesToTheList)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tphcq
