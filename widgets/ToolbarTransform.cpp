#include "widgets/ToolbarTransform.h"

#include "engine/EngineWork.h"
#include "widgets/RadioGroup.h"
#include "widgets/Tools.h"

#include <QAbstractButton>
#include <QPointer>

namespace {

void onCurrentWork(const std::function<void(EngineWork &)> &command)
{
    if (EngineWork *work = appTools()->currentWork())
        command(*work);
}

} // namespace

ToolbarTransform::ToolbarTransform(bool placesPicture, QWidget *parent)
    : Toolbar(Tool::FreeTransform, parent)
    , m_placesPicture(placesPicture)
{
    addTitle();
    // In the order of the canvas's deformation kinds; a transform starts with the standard one.
    m_kinds =
        addChoice({QStringLiteral("标准"), QStringLiteral("自由"), QStringLiteral("扭曲"), QStringLiteral("变形")}, 0,
                  [](int kind) { onCurrentWork([kind](EngineWork &work) { work.setTransformMode(kind); }); });
    m_flipHorizontal = addButton(QStringLiteral("水平翻转"),
                                 [] { onCurrentWork([](EngineWork &work) { work.flipTransform(true); }); });
    m_flipVertical = addButton(QStringLiteral("垂直翻转"),
                               [] { onCurrentWork([](EngineWork &work) { work.flipTransform(false); }); });
    m_reset =
        addButton(QStringLiteral("重置"), [] { onCurrentWork([](EngineWork &work) { work.resetTransformStep(); }); });

    m_targets = addChoice({QStringLiteral("当前图层"), QStringLiteral("新的图层")}, 0, [this](int target) {
        // At the layer limit the work refuses and the choice goes back.
        const QPointer<ToolbarTransform> bar(this);
        onCurrentWork([target, bar](EngineWork &work) {
            work.setTransformToNewLayer(target == 1, [bar] {
                if (bar)
                    bar->m_targets->setCurrent(0);
            });
        });
    });
    // Four characters do not fit the choice's usual width.
    for (int i = 0; i < m_targets->count(); ++i)
        m_targets->button(i)->setFixedWidth(64);
    finish();

    // Only the copy or cut of a selection goes back to painting the selection; a moved layer or a placed picture
    // would otherwise leave the work under the selection's veil.
    m_cancel = addButton(
        QStringLiteral("取消"),
        [] { onCurrentWork([](EngineWork &work) { work.cancelTransform(work.isSelectionTransform()); }); },
        QStringLiteral("cancel"));
    m_confirm = addButton(
        QStringLiteral("确定"),
        [] { onCurrentWork([](EngineWork &work) { work.commitTransform(work.isSelectionTransform()); }); },
        QStringLiteral("ok"));
}

void ToolbarTransform::showStart()
{
    m_kinds->setCurrent(0);
    m_targets->setCurrent(0);
}
