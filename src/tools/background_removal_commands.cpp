/*
 * Connects colour picking and background removal to the editor. The picking flag and the picked
 * range live in the editor's interaction state. Both removals go through removeFromSelection,
 * which first works out new image slots for the whole element and then puts them in with a single
 * change, so one undo step covers all its pictures. They differ only in the function that supplies
 * the range for a picture.
 */
#include "tools/background_removal_commands.h"

#include "editor/editor.h"
#include "imaging/image_library.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tphcq {

bool openBackgroundRemoval(Editor& editor)
{
    // Only the selection is tested here; whether the element is a picture is tested when a removal
    // runs.
    if (editor.selectedIndex() > 0) return true;
    editor.ui().showMessage("请选择欲去除背景的图片");
    return false;
}

CursorShape startPicking(Editor& editor)
{
    editor.editInteraction().pickingColour = true;
    editor.editInteraction().pickedRange = PickedRange{};
    return CursorShape::Cross;
}

// The picked range is left as it is, so it can still be read until startPicking empties it.
void stopPicking(Editor& editor)
{
    editor.editInteraction().pickingColour = false;
}

bool pickColour(Editor& editor, Point at)
{
    HsvRange c;
    if (!hsvAt(editor.canvasImage(), at.x, at.y, c)) return false;
    widenRange(editor.editInteraction().pickedRange, c);
    return true;
}

namespace {

using RangeOf = std::function<std::pair<HsvRange, HsvRange>(const cv::Mat& picture)>;

// The element's storage kind decides which slot field counts, the path or the bytes.
// removeFromSelection writes back to the same field.
cv::Mat loadSlot(const Element& e, const ImageSlot& slot)
{
    if (e.imageStorage == ImageStorage::Disk) return readImage(slot.path);
    return decodeImage(slot.bytes.data(), slot.bytes.size());
}

// The new file of a picture kept on disk. The old file stays as it is, so
// undoing the step brings the old picture back; BMP, because the result's
// alpha must survive.
std::string resultPath(const std::string& tempImageFolder, const std::string& oldPath)
{
    // An old path ending in "cat.png" has the stem "cat", so "cat.bmp" in the temporary folder is
    // the name handed to uniqueFileName.
    const std::string stem = std::filesystem::path(oldPath).stem().string();
    return uniqueFileName(tempImageFolder + "/" + (stem.empty() ? std::string("tpys") : stem) + ".bmp");
}

std::optional<RemovalResult> removeFromSelection(Editor& editor, const RangeOf& rangeOf)
{
    const int index = editor.selectedIndex();
    if (index < 1) {
        editor.ui().showMessage("请选中欲去除背景色的图片");
        return std::nullopt;
    }
    // A reference into the document, used only before the change below.
    const Element& e = editor.document().element(index);
    if (e.kind != ElementKind::Picture) {
        editor.ui().showMessage("只能对图片去除背景");
        return std::nullopt;
    }
    // Every picture is worked out before anything changes, so a picture that
    // does not load or a file that cannot be written leaves the element
    // whole.
    std::vector<ImageSlot> slots;
    std::vector<std::string> written;
    std::optional<RemovalResult> first;
    // Deletes the files this run has written so far. With the error code overload a failed
    // deletion does not throw, and the user still gets the message about the real cause.
    auto undoWrites = [&] {
        std::error_code ignored;
        for (const std::string& p : written) std::filesystem::remove(p, ignored);
    };
    for (std::size_t i = 0; i < e.images.size(); ++i) {
        const cv::Mat picture = loadSlot(e, e.images[i]);
        if (picture.empty()) {
            undoWrites();
            editor.ui().showMessage("图片无法读取，背景未去除", {}, MessageIcon::Warning);
            return std::nullopt;
        }
        // Asked once per picture, so the top-left removal can use a different colour for each.
        const auto [lower, upper] = rangeOf(picture);
        RemovalResult r = removeBackground(picture, lower, upper);
        const std::vector<std::uint8_t> bmp = matToBmp(r.result);
        // Starts as a copy so that the slot's other fields carry over; only the path or the bytes
        // are replaced.
        ImageSlot slot = e.images[i];
        if (e.imageStorage == ImageStorage::Disk) {
            const std::string path = resultPath(editor.folders().tempImageFolder, slot.path);
            if (bmp.empty() || !writeFileAtomically(path, bmp)) {
                undoWrites();
                editor.ui().showMessage("无法写入图片：" + path, {}, MessageIcon::Warning);
                return std::nullopt;
            }
            // Noted only after the write succeeded, so undoWrites touches no path that this run
            // did not write.
            written.push_back(path);
            slot.path = path;
        } else {
            slot.bytes = Bytes(bmp);
        }
        slots.push_back(std::move(slot));
        if (!first) first = std::move(r);
    }
    // The change finds the element again by its id rather than trusting the index from above, and
    // does nothing if it is not found.
    const ElementId id = editor.editing().selected;
    editor.change("背景色去除", [&](Document& doc) {
        const int at = doc.indexOf(id);
        if (at > 0) doc.editElement(at).images = slots;
    });
    return first;
}

}  // namespace

std::optional<RemovalResult> removeTopLeftColour(Editor& editor)
{
    // Equal bounds remove one exact HSV value: with a corner of 0, 0, 255, a pixel of 0, 0, 254
    // stays.
    return removeFromSelection(editor, [](const cv::Mat& picture) {
        const HsvRange c = topLeftHsv(picture);
        return std::make_pair(c, c);
    });
}

bool removeColourRange(Editor& editor, HsvRange lower, HsvRange upper)
{
    // The masks are dropped; the caller learns only whether the removal went through.
    return removeFromSelection(editor, [&](const cv::Mat&) { return std::make_pair(lower, upper); }).has_value();
}

}  // namespace tphcq
