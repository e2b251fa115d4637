#include "properties/widgets/property_window.h"

#include "app/editor.h"
#include "document/document.h"
#include "properties/format_commands.h"
#include "properties/format_settings.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>


namespace tphcq {

namespace {

QLineEdit* sizeBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QString::fromUtf8(name));
    // Typing a size and pressing Enter resizes the canvas; until that
    // works the boxes only show the size.
    box->setReadOnly(true);
    return box;
}

}  // namespace

PropertyWindow::PropertyWindow(Editor& editor, QWidget* owner)
    : QWidget(owner, Qt::Tool), editor_(editor)
{
    setObjectName(QStringLiteral("PropertyWindow"));
    setWindowTitle(QStringLiteral("属性设置"));
    resize(250, 560);

    tabs_ = new QTabWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tabs_);

    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("画板_属性"));
    tabs_->addTab(grid, QStringLiteral("属性"));
    tabs_->addTab(buildFormatTab(), QStringLiteral("格式"));
    tabs_->addTab(new QWidget, QStringLiteral("文件"));
    tabs_->addTab(new QWidget, QStringLiteral("录制"));
}

QWidget* PropertyWindow::buildFormatTab()
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);

    auto* canvasGroup = new QGroupBox(QStringLiteral("画板"));
    auto* canvasForm = new QFormLayout(canvasGroup);
    canvasWidth_ = sizeBox("画板宽框");
    canvasHeight_ = sizeBox("画板高框");
    canvasForm->addRow(QStringLiteral("画板宽度："), canvasWidth_);
    canvasForm->addRow(QStringLiteral("画板高度："), canvasHeight_);
    column->addWidget(canvasGroup);

    auto* animationGroup = new QGroupBox(QStringLiteral("动画设置"));
    auto* animationColumn = new QVBoxLayout(animationGroup);
    // The label's caption runs on behind the box: "帧率：[ 3 ]帧/秒".
    auto* rateLine = new QHBoxLayout;
    const QString rateCaption = QStringLiteral("帧率：        帧/秒");
    frameRate_ = new QComboBox;
    frameRate_->setObjectName(QStringLiteral("组合框_帧率"));
    frameRate_->setEditable(true);
    frameRate_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    frameRate_->setCurrentIndex(2);
    frameRate_->setInsertPolicy(QComboBox::NoInsert);
    auto* rateLabel = new QLabel(rateCaption.section(u' ', 0, 0));
    rateLabel->setToolTip(rateCaption);
    rateLabel->setBuddy(frameRate_);
    rateLine->addWidget(rateLabel);
    rateLine->addWidget(frameRate_, 1);
    rateLine->addWidget(new QLabel(rateCaption.section(u' ', -1)));
    animationColumn->addLayout(rateLine);
    toLastFrame_ = new QCheckBox(QStringLiteral("显示到最后帧"));
    toLastFrame_->setObjectName(QStringLiteral("选择框_至未帧"));
    animationColumn->addWidget(toLastFrame_);
    column->addWidget(animationGroup);
    column->addStretch(1);

    connect(frameRate_, &QComboBox::currentTextChanged, this, &PropertyWindow::applyFrameRate);
    connect(toLastFrame_, &QCheckBox::toggled, this, [this](bool on) { setShowToLastFrame(editor_, on); });
    return page;
}

void PropertyWindow::applyFrameRate(const QString& text) { setFrameRate(editor_, text.toStdString()); }

void PropertyWindow::showDocument(const Document& doc)
{
    showCanvasSize(doc.canvas.width, doc.canvas.height);
    // After an undo the box shows the rate the document has again; a text
    // that already means that rate is left as the user typed it.
    if (frameDurationFromRate(frameRate_->currentText().toStdString()) != doc.frameDurationMs) {
        const QSignalBlocker quiet(frameRate_);
        frameRate_->setCurrentText(QString::number(1000.0 / doc.frameDurationMs, 'g', 6));
    }
}

void PropertyWindow::showCanvasSize(int width, int height)
{
    canvasWidth_->setText(QString::number(width));
    canvasHeight_->setText(QString::number(height));
}

bool PropertyWindow::showToLastFrame() const { return toLastFrame_->isChecked(); }

void PropertyWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
    emit closedByUser();
}

}  // namespace tphcq
