/*
 * Turns the icon numbers of list entries and tree nodes, and the texts of places, into pictures.
 * Constant tables pair each key with an icon theme name and one of Qt's stock icon kinds; iconFrom
 * looks the key up and lookIcon builds the icon. A list entry can also bypass its table, when its
 * number asks for the file's own icon. The tables and the icon provider are made on first use and
 * then shared by later calls.
 */
#include "import/widgets/file_chooser_icons.h"

#include "import/file_chooser.h"

#include <QFileIconProvider>
#include <QFileInfo>

#include <map>

namespace tphcq {

namespace {

struct IconLook {
    const char* themeName;
    QAbstractFileIconProvider::IconType kind;
};

QFileIconProvider& provider()
{
    // Made on the first call instead of at program start, when no application object exists yet.
    static QFileIconProvider p;
    return p;
}

QIcon lookIcon(const IconLook& look)
{
    // The stock icon is an argument, so it is fetched even when the theme has the name and it goes
    // unused.
    return QIcon::fromTheme(QString::fromLatin1(look.themeName), provider().icon(look.kind));
}

const std::map<int, IconLook>& listLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<int, IconLook> looks = {
        {iconArchive, {"package-x-generic", P::File}},
        {iconText, {"text-x-generic", P::File}},
        {iconHtml, {"text-html", P::File}},
        {iconFolder, {"folder", P::Folder}},
        {iconGif, {"image-x-generic", P::File}},
        {iconBitmap, {"image-x-generic", P::File}},
        {iconJpeg, {"image-x-generic", P::File}},
        {iconOtherFile, {"application-octet-stream", P::File}},
        {iconProgram, {"application-x-executable", P::File}},
        {iconFlash, {"video-x-generic", P::File}},
        {iconFixedDrive, {"drive-harddisk", P::Drive}},
        {iconOtherDrive, {"drive-removable-media", P::Drive}},
        {iconSettings, {"text-x-generic", P::File}},
        {iconSource, {"text-x-script", P::File}},
        {iconVideo, {"video-x-generic", P::File}},
    };
    return looks;
}

const std::map<int, IconLook>& treeLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<int, IconLook> looks = {
        {treeDrive, {"drive-harddisk", P::Drive}},
        {treeOptical, {"media-optical", P::Drive}},
        {treeDesktop, {"user-desktop", P::Desktop}},
        {treeFolder, {"folder", P::Folder}},
        {treeNetwork, {"folder-remote", P::Network}},
    };
    return looks;
}

const std::map<std::string, IconLook>& placeLooks()
{
    using P = QAbstractFileIconProvider;
    static const std::map<std::string, IconLook> looks = {
        {computerPlace, {"computer", P::Computer}},   {documentsPlace, {"folder-documents", P::Folder}},
        {desktopPlace, {"user-desktop", P::Desktop}}, {networkPlace, {"folder-publicshare", P::Network}},
        {recentPlace, {"document-open-recent", P::Folder}},
    };
    return looks;
}

template <typename Key>
QIcon iconFrom(const std::map<Key, IconLook>& looks, const Key& key)
{
    const auto look = looks.find(key);
    // A key without a table row gives a null icon, so a new number shows nothing until its row is
    // added.
    return look == looks.end() ? QIcon() : lookIcon(look->second);
}

}  // namespace

QIcon chooserListIcon(int number, const std::string& path)
{
    if (number == iconFromSystem) {
        // A null answer swaps the number for one chosen from the path, which then goes through the
        // table like any other number.
        const QIcon own = provider().icon(QFileInfo(QString::fromStdString(path)));
        if (!own.isNull()) return own;
        number = fallbackIconFor(path);
    }
    return iconFrom(listLooks(), number);
}

QIcon chooserTreeIcon(int image) { return iconFrom(treeLooks(), image); }

QIcon chooserPlaceIcon(const std::string& place) { return iconFrom(placeLooks(), place); }

QIcon chooserTreeButtonIcon() { return lookIcon({"view-list-tree", QFileIconProvider::Folder}); }

}  // namespace tphcq
