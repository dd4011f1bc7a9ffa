/*
 * Requests the types once, on construction, and adds a row of radio button and stars for each
 * usable type when the reply arrives. The static callback gets its widget back through the context
 * pointer. The user's choice and the automatic first one both run through the toggled() handler,
 * which stores the id and text and emits changed().
 */
#include "net/UIRecoOptions.h"

#include "net/QyxApi.h"
#include "widgets/ImageWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

UIRecoOptions::UIRecoOptions(QWidget *parent)
    : CustomWidget(parent)
{
    setStyleSheet("QLabel{   font-family:Microsoft YaHei;   font-size:15px;   font-weight:400;   color:#39393B;}"
                  "QRadioButton{   font-family:Microsoft YaHei;   font-size:15px;   font-weight:400;"
                  "   color:#39393B;   spacing:14px;}");
    column = UI::vbox(20, 15, 0, 15, 15, this);
    auto *header = new QHBoxLayout;
    auto *zone = new QLabel(QString::fromUtf8("意向专区"), this);
    zone->setFixedWidth(130);
    header->addWidget(zone);
    header->addWidget(new QLabel(QString::fromUtf8("竞争激烈度"), this));
    column->addLayout(header);
    // The column must exist by now, as the callback adds its rows to it.
    apiFor(this)->getRecommendTypes(&UIRecoOptions::onRecommendTypes, false, this);
}

QHBoxLayout *UIRecoOptions::createOption(int id, const QString &text, double level)
{
    auto *row = new QHBoxLayout;
    // Children of this widget, so the types exclude each other.
    auto *radio = new QRadioButton(this);
    connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
        // A switch toggles two buttons, the old one off and the new one on; skipping the first
        // gives one changed() per switch.
        if (!on)
            return;
        currentId = radio->property("id").toInt();
        currentText = radio->text();
        emit changed(currentId, currentText);
    });
    radio->setText(text);
    radio->setFixedWidth(130);
    radio->setProperty("id", id);
    row->addWidget(radio);
    row->addLayout(createStars(level));
    row->addStretch();
    // 0 stands for nothing chosen yet, which no row can carry since ids up to 2 are skipped.
    // Checking runs the handler above at once, so the text and the id property must already be
    // set.
    if (currentId == 0)
        radio->setChecked(true);
    return row;
}

QHBoxLayout *UIRecoOptions::createStars(double level)
{
    auto *stars = UI::hbox(0, 2);
    double rest = level;
    // A remainder above 0.5 earns a full star, a smaller one above 0 a half. 2.5 gives two and a
    // half, 2.7 gives three, and 0 or less gives none.
    while (rest > 0.5) {
        auto *star = new ImageWidget(":/rc/svgs/star.svg", this, false);
        star->setObjectName("star");
        star->setFixedSize(18, 18);
        stars->addWidget(star);
        rest -= 1;
    }
    if (rest > 0) {
        auto *half = new ImageWidget(":/rc/svgs/star-half.svg", this, false);
        half->setObjectName("star-half");
        half->setFixedSize(18, 18);
        stars->addWidget(half);
    }
    return stars;
}

void UIRecoOptions::onRecommendTypes(bool ok, QJsonObject reply, void *context)
{
    auto *widget = static_cast<UIRecoOptions *>(context);
    const QJsonValue types = reply.value("types");
    // A failed reply is still used when it carries types. A successful one without them yields an
    // empty array and adds no rows.
    if (!ok && (types.isNull() || types.isUndefined()))
        return;
    for (const QJsonValue &value : types.toArray()) {
        const QJsonObject type = value.toObject();
        const int id = type.value("id").toInt();
        // An entry without a numeric id reads as 0 and is skipped here as well.
        if (id <= 2)
            continue;
        // The level comes as text; anything else, a JSON number too, counts as no level.
        bool isNumber = false;
        double level = type.value("difficultStart").toString().toDouble(&isNumber);
        if (!isNumber)
            level = 0;
        widget->column->addLayout(widget->createOption(id, type.value("name").toString(), level));
    }
}
