#include "test_support.h"

#include "app/startup.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tphcq::test {

void ScriptedUi::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    messages.push_back({text, title, icon});
}

bool ScriptedUi::askYesNo(const std::string&, const std::string&)
{
    if (yesNoAnswers.empty()) return false;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

std::optional<int> ScriptedUi::inputInteger(const std::string&, const std::string&, int)
{
    if (integerAnswers.empty()) return std::nullopt;
    auto a = integerAnswers.front();
    integerAnswers.pop_front();
    return a;
}

std::string ScriptedUi::chooseFolder(const std::string&, const std::string&)
{
    if (fileAnswers.empty()) return {};
    std::string a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::string ScriptedUi::fileDialog(bool save, const FileDialogSettings& settings)
{
    fileDialogsShown.push_back(settings);
    fileDialogWasSave.push_back(save);
    if (fileAnswers.empty()) return {};
    std::string a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::vector<std::string> ScriptedUi::texts() const
{
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.text);
    return t;
}

bool ScriptedUi::shown(const std::string& text) const
{
    return std::any_of(messages.begin(), messages.end(), [&](const ShownMessage& m) { return m.text == text; });
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tphcq-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EditorFixture::EditorFixture() { startUp(editor, dir.path(), dir.path()); }

EditorFixture::~EditorFixture() { shutDown(editor); }

cv::Mat solidPicture(int w, int h, cv::Scalar bgra) { return cv::Mat(h, w, CV_8UC4, bgra); }

std::string writePicture(const std::string& path, const cv::Mat& img)
{
    if (!cv::imwrite(path, img)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace tphcq::test
