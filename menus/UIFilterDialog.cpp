/*
 * Runs one image filter as a modal dialog with a live preview on the current work. A static table
 * gives each filter its title, its sliders and the function that previews it. exec builds the
 * dialog from the table entry, sends the values to the preview at the start and after every
 * change, and finally applies or cancels the filter. The values live on the stack of exec and are
 * shared by reference with the handlers, so they last exactly one run.
 */
#include "menus/UIFilterDialog.h"

#include "engine/EngineWork.h"
#include "menus/UIFilterSliderItem.h"
#include "widgets/AnimationGuard.h"
#include "widgets/CustomWidget.h"
#include "widgets/FramelessDialog.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/Tools.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <array>
#include <vector>

namespace {

// One slider: its label, range and starting value, in the units the preview function receives.
// steps is passed on to the slider item as it is.
struct Row
{
    const char *label;
    float min;
    float max;
    float initial;
    int steps;
};

/// The values of one run: one per row, in the order of the rows, and the two flags of the grid.
struct Values
{
    // Filled from the initial values before the first preview. An entry without rows leaves it
    // empty, so its preview function must not index it.
    std::vector<float> numbers;
    bool hideGrid = false;
    bool colourGrid = false;
};

using Preview = void (*)(EngineWork *work, const Values &values);

// One filter. The preview is a plain function pointer, so the lambdas in the table cannot capture;
// whatever they need comes in through the work and the values.
struct Kind
{
    const char *title;
    std::vector<Row> rows;
    Preview preview;
};

// Upper end of the hue slider, a full turn in radians.
constexpr float TwoPi = 6.2831855f;

const std::array<Kind, 12> &kinds()
{
    // The position in this table is the kind that exec receives. Inserting or moving an entry
    // changes the numbers callers must pass, as well as the three index constants below the table.
    static const std::array<Kind, 12> table{{
        {"亮度转透明度", {}, [](EngineWork *work, const Values &) { work->previewBrightToTransFilter(); }},
        {"高斯模糊",
         {{"模糊度", 0, 15, 0, 1}},
         [](EngineWork *work, const Values &v) { work->previewGaussianBlurFilter(1, int(v.numbers[0])); }},
        {"色相/饱和度/明度/对比度",
         {{"色相", 0, TwoPi, 0, 628}, {"饱和度", 0, 2, 1, 200}, {"明度", -1, 1, 0, 200}, {"对比度", 0, 2, 1, 200}},
         [](EngineWork *work, const Values &v) {
             // The arguments do not follow the row order: lightness, row 2, goes before
             // saturation, row 1. The starting values 0, 1, 0, 1 are therefore passed as 0, 0, 1,
             // 1.
             work->previewColorElementsFilter(v.numbers[0], v.numbers[2], v.numbers[1], v.numbers[3]);
         }},
        {"网格/线稿",
         {{"轮廓宽度", 0.1f, 3, 1, 100}, {"网格间距", 5, 100, 10, 100}},
         [](EngineWork *work, const Values &v) {
             // The sliders give width and spacing, the check boxes the two flags around them; the
             // first preview passes false, 1, 10, false.
             work->previewGridFilter(v.hideGrid, v.numbers[0], v.numbers[1], v.colourGrid);
         }},
        {"颗粒",
         {{"强度", 0, 60, 15, 100}},
         [](EngineWork *work, const Values &v) { work->previewGrainFilter(v.numbers[0]); }},
        {"发光",
         {{"发光度", 0, 1, 0.6f, 100}, {"扩散度", 5, 20, 5, 100}},
         [](EngineWork *work, const Values &v) { work->previewBloomFilter(v.numbers[0], v.numbers[1]); }},
        {"马赛克",
         {{"大小", 0, 60, 0, 1}},
         [](EngineWork *work, const Values &v) { work->previewMosaicFilter(int(v.numbers[0])); }},
        {"反相", {}, [](EngineWork *work, const Values &) { work->previewOppositionFilter(); }},
        {"锐化",
         {{"锐化度", 0, 3, 0, 100}},
         [](EngineWork *work, const Values &v) { work->previewSharpenFilter(v.numbers[0]); }},
        {"色散",
         {{"强度", 0, 20, 15, 100}},
         [](EngineWork *work, const Values &v) { work->previewDispersionFilter(v.numbers[0]); }},
        {"油画",
         {{"强度", 0, 10, 2.5f, 10}},
         [](EngineWork *work, const Values &v) { work->previewOilFilter(v.numbers[0]); }},
        {"浮雕",
         {{"强度", 0, 3, 0, 10}},
         [](EngineWork *work, const Values &v) { work->previewEmbossFilter(v.numbers[0]); }},
    }};
    return table;
}

// Indexes into the table above, for the filters with more than one slider; exec chooses their
// layout by them.
constexpr int GridKind = 3;
constexpr int ColourElementsKind = 2;
constexpr int BloomKind = 5;

QVBoxLayout *column(QWidget *parent = nullptr)
{
    // With a parent the layout is installed on that widget; without one the caller hands it to the
    // dialog.
    auto *layout = parent ? new QVBoxLayout(parent) : new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

UIFilterDialog::UIFilterDialog()
    : QObject(nullptr)
{
}

void UIFilterDialog::exec(int kind)
{
    // An unknown kind is ignored without a message, and the check keeps the table access in range.
    if (kind < 0 || kind >= int(kinds().size()))
        return;
    if (!appTools()->currentWork()) {
        QyxMessageBox("当前没有打开的作品文件！", "提示", false).exec();
        return;
    }
    if (refuseWhileAnimationPlays())
        return;

    const Kind &filter = kinds()[size_t(kind)];
    // The preview, the apply and the cancel all go to the work the run began on, and only while it is still the
    // current one: a work that was closed meanwhile (a room can close it during the modal loop) gets nothing.
    const QPointer<EngineWork> runWork = appTools()->currentWork();
    // Compares with the current work at each call, so switching to another work also stops the run
    // from touching either one. The QPointer becomes null if the first work is destroyed.
    const auto workNow = [runWork]() -> EngineWork * {
        EngineWork *current = appTools()->currentWork();
        return current && current == runWork.data() ? current : nullptr;
    };
    // Declared before the dialog and so destroyed after it, which keeps the references held by the
    // slider and check box handlers valid while its widgets exist.
    Values values;
    for (const Row &row : filter.rows)
        values.numbers.push_back(row.initial);
    const auto preview = [&values, &filter, workNow] {
        if (EngineWork *work = workNow())
            filter.preview(work, values);
    };

    FramelessDialog dialog;
    dialog.setTitle(filter.title, false, true);
    // Shows the starting values right away. For a filter without sliders this is the only preview.
    preview();

    std::vector<UIFilterSliderItem *> rows;
    for (const Row &row : filter.rows)
        rows.push_back((new UIFilterSliderItem)->setup(row.label, row.min, row.max, row.initial, row.steps));

    // Places the rows by kind. The last branch takes only a single row, and a filter with none
    // gets no body, so a new entry with two or more sliders also needs a branch here.
    if (kind == ColourElementsKind) {
        QVBoxLayout *layout = column();
        for (UIFilterSliderItem *row : rows)
            layout->addWidget(row);
        dialog.setBodyLayout(layout);
    } else if (kind == GridKind || kind == BloomKind) {
        auto *body = new CustomWidget;
        QVBoxLayout *layout = column(body);
        for (UIFilterSliderItem *row : rows)
            layout->addWidget(row);
        if (kind == GridKind) {
            auto *boxes = new QHBoxLayout;
            boxes->setContentsMargins(120, 0, 0, 0);
            boxes->setSpacing(70);
            auto *hideGrid = new QCheckBox("隐藏网格");
            auto *colourGrid = new QCheckBox("彩色网格");
            boxes->addWidget(hideGrid);
            boxes->addWidget(colourGrid);
            boxes->addStretch(1);
            layout->addLayout(boxes);
            // The boxes start unchecked, matching the false defaults in Values, so the first
            // preview and the dialog agree.
            connect(hideGrid, &QCheckBox::stateChanged, this, [&values, preview](int state) {
                values.hideGrid = state == Qt::Checked;
                preview();
            });
            connect(colourGrid, &QCheckBox::stateChanged, this, [&values, preview](int state) {
                values.colourGrid = state == Qt::Checked;
                preview();
            });
        }
        dialog.setBody(body);
    } else if (rows.size() == 1) {
        dialog.setBody(rows.front());
    }

    for (size_t index = 0; index < rows.size(); ++index) {
        // index is captured by value, so each slider writes its own number while the others keep
        // theirs. The preview then gets the full set, not just the changed value.
        connect(rows[index], &UIFilterSliderItem::sliderChanged, this, [&values, preview, index](float value) {
            values.numbers[index] = value;
            preview();
        });
    }

    dialog.setButtons("确定", "取消", false, false);
    const int result = dialog.exec();
    // Looked up again, since the current work may have changed during the modal loop. Only result
    // 1, QDialog::Accepted, applies the filter; any other way of leaving the dialog cancels the
    // preview.
    if (EngineWork *work = workNow()) {
        if (result == 1)
            work->applyFilter();
        else
            work->cancelFilter();
    }
}
