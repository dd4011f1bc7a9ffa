/*
 * Shows the user's albums as tiles in two columns, each tile keeping its id, name and checked
 * state in its own Params. A change of the checked value restyles the tile through a signal,
 * whether it comes from a click or from setChecked(). Of the two, only the click emits
 * albumChecked(). A click leaves the other tiles alone, so several can be checked at once.
 */
#include "net/UIAlbums.h"

#include "engine/Params.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The two sheets differ only in border and text colour, so switching between them does not shift
// the layout. The first selector matches the object name set in createAlbumItem().
const char *const CheckedItem = "#album-item{   background:#FFFFFF;   border:1px solid #377BF6;   border-radius:3px;}"
                                "QLabel{   font-family:Microsoft YaHei;   font-size:14px;   font-weight:400;"
                                "   color:#377BF6;}"
                                "ImageWidget{   border:none;}";
const char *const PlainItem = "#album-item{   background:#FFFFFF;   border:1px solid #EEEEEE;   border-radius:3px;}"
                              "QLabel{   font-family:Microsoft YaHei;   font-size:14px;   font-weight:400;"
                              "   color:#222222;}"
                              "ImageWidget{   border:none;}";

} // namespace

UIAlbums::UIAlbums(QWidget *parent)
    : CustomWidget(parent)
{
    auto *row = UI::hbox(0, 0, this);
    auto *column = UI::vbox(0, 18);
    auto *title = new QLabel(QString::fromUtf8("我的画集"), this);
    title->setObjectName("lb-14-4-3");
    column->addWidget(title);
    albumGrid = new QGridLayout;
    albumGrid->setContentsMargins(0, 0, 0, 0);
    albumGrid->setHorizontalSpacing(13);
    albumGrid->setVerticalSpacing(8);
    column->addLayout(albumGrid);
    row->addLayout(column);
    row->addStretch();
}

CustomWidget *UIAlbums::createAlbumItem(const QString &name, const QString &coverUrl)
{
    auto *item = new CustomWidget(this);
    item->setObjectName("album-item");
    item->setFixedSize(208, 40);
    auto *line = UI::hbox(1, 10, item);
    auto *cover = new ImageWidget(coverUrl, item, false);
    cover->setFixedWidth(30);
    auto *label = new QLabel(name, item);
    label->setFixedHeight(30);
    line->addWidget(cover);
    line->addWidget(label);
    line->addStretch();

    Params *params = item->params();
    // Connected before the initial 0 is set below, so the handler is already in place for that
    // change.
    connect(params, &Params::changedF, item, [item](const QString &key, double value) {
        if (key == "checked")
            item->setStyleSheet(value > 0 ? CheckedItem : PlainItem);
    });
    params->setI("checked", 0);
    // The id is read at the time of the click, because addAlbum() stores it only after the tile
    // has been built.
    connect(item, &CustomWidget::mousePressed, this, [this, item] {
        Params *values = item->params();
        const bool on = values->getI("checked") <= 0;
        values->setI("checked", on ? 1 : 0);
        emit albumChecked(on, values->getI("id"));
    });
    return item;
}

void UIAlbums::addAlbum(int id, const QString &name, const QString &coverUrl)
{
    // A lone album at (0, 0) has a blank of the same size beside it at (0, 1), which holds the
    // second column open. The second album removes the blank and takes its cell; the third, with n
    // = 2, goes to (1, 0).
    if (albumItems.size() == 1 && placeholder) {
        albumGrid->removeWidget(placeholder);
        delete placeholder;
        placeholder = nullptr;
    }
    CustomWidget *item = createAlbumItem(name, coverUrl);
    item->params()->setI("id", id);
    item->params()->setS("name", name);
    const int n = albumItems.size();
    albumGrid->addWidget(item, n / 2, n % 2);
    albumItems.append(item);
    if (albumItems.size() == 1) {
        placeholder = new CustomWidget(this);
        placeholder->setFixedSize(208, 40);
        albumGrid->addWidget(placeholder, 0, 1);
    }
}

CustomWidget *UIAlbums::itemOf(int id) const
{
    for (QWidget *widget : albumItems) {
        // addAlbum() appends tiles made by createAlbumItem() and not the placeholder, so the cast
        // holds. With equal ids the tile added first is found.
        auto *item = static_cast<CustomWidget *>(widget);
        if (item->params()->getI("id") == id)
            return item;
    }
    return nullptr;
}

void UIAlbums::setChecked(int id, bool checked)
{
    if (CustomWidget *item = itemOf(id))
        item->params()->setI("checked", checked ? 1 : 0);
}

QString UIAlbums::albumName(int id) const
{
    CustomWidget *item = itemOf(id);
    // An unknown id gives a null string here, while setChecked() ignores it.
    return item ? item->params()->getS("name") : QString();
}
