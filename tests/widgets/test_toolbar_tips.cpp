// The toolbar buttons' tips: each names its button, the keys that do the
// same, and says in one line how to use it, and it is what hovering shows.
#include "widget_support.h"

#include <QHelpEvent>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <map>

namespace tphcq::test {
namespace {

using ToolbarTipsTest = WindowTest;

// The caption a button shows (and the end-to-end runs find it by): the
// action's text without a shared menu item's accelerator "(&B)".
QString captionOf(const QAction* a)
{
    QString text = a->text();
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    return text;
}

std::vector<QAction*> toolbarActions(MainWindow& w)
{
    std::vector<QAction*> actions;
    for (QToolBar* bar : {w.menus().toolbar1, w.menus().toolbar2})
        for (QAction* a : bar->actions())
            if (!a->isSeparator()) actions.push_back(a);
    return actions;
}

TEST_F(ToolbarTipsTest, EveryButtonsTipNamesItTheKeysThatDoTheSameAndHowToUseIt)
{
    MainWindow& w = start();
    // Keys a button's tip names besides its action's own shortcuts: the
    // canvas takes Delete for "删除".
    const std::map<QString, QString> canvasKeys = {{QStringLiteral("删除"), QStringLiteral("Delete")}};
    // caption, then "（keys）" when there are any, then "：" and the usage.
    const QRegularExpression shape(QStringLiteral("^([^（：]+)(?:（([^）]+)）)?：(.+)$"));
    const std::vector<QAction*> actions = toolbarActions(w);
    ASSERT_EQ(actions.size(), 20u);
    for (QAction* a : actions) {
        const QString caption = captionOf(a);
        const QString tip = a->toolTip();
        SCOPED_TRACE(tip.toStdString());
        const QRegularExpressionMatch m = shape.match(tip);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), caption);
        const QString usage = m.captured(3);
        EXPECT_FALSE(usage.contains(u'\n')) << "one line";
        EXPECT_GE(usage.size(), 8) << "a usage line, not a word";

        QStringList keys;
        for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
        if (canvasKeys.count(caption)) keys << canvasKeys.at(caption);
        EXPECT_EQ(m.captured(2), keys.join(QStringLiteral("，")));
    }
}

TEST_F(ToolbarTipsTest, TipsTellWhatANewcomerCannotGuess)
{
    MainWindow& w = start();
    std::map<QString, QString> tips;
    for (QAction* a : toolbarActions(w)) tips[captionOf(a)] = a->toolTip();
    EXPECT_EQ(tips[QStringLiteral("文字")], QStringLiteral("文字：在画板上拖出文本框，输入文字，按 Ctrl+Enter 完成"));
    const std::vector<std::pair<const char*, const char*>> mentions = {
        {"选择", "Shift"},       {"多边", "第一个顶点"}, {"矩形", "颜色刷子"},   {"椭圆", "颜色刷子"},
        {"清空", "Ctrl+Z"},      {"删除", "Delete"},     {"生成动画", "GIF"},    {"生成动画", "EXE"},
        {"合成保存", "PNG"},     {"播放", "第 1 帧"},    {"剪切", "裁"},         {"添加图片", "当前帧"},
    };
    for (const auto& [caption, words] : mentions)
        EXPECT_TRUE(tips[QString::fromUtf8(caption)].contains(QString::fromUtf8(words)))
            << caption << " should mention " << words << ": " << tips[QString::fromUtf8(caption)].toStdString();
}

TEST_F(ToolbarTipsTest, HoveringAButtonShowsItsTipAndTheCaptionStaysShort)
{
    MainWindow& w = start();
    for (QToolBar* bar : {w.menus().toolbar1, w.menus().toolbar2}) {
        for (QAction* a : bar->actions()) {
            if (a->isSeparator()) continue;
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            ASSERT_NE(button, nullptr);
            // The button's text stays the short name (a shared menu item's
            // accelerator aside); the usage is in the tip only.
            EXPECT_EQ(button->text(), a->iconText());
            EXPECT_TRUE(button->text().startsWith(captionOf(a)));
            EXPECT_FALSE(button->text().contains(u'：'));
            const QPoint centre = button->rect().center();
            QHelpEvent hover(QEvent::ToolTip, centre, button->mapToGlobal(centre));
            QApplication::sendEvent(button, &hover);
            EXPECT_TRUE(waitFor([&] { return QToolTip::isVisible() && QToolTip::text() == a->toolTip(); }))
                << a->toolTip().toStdString();
            QToolTip::hideText();
        }
    }
}

}  // namespace
}  // namespace tphcq::test
