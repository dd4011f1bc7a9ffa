#pragma once

#include "widgets/FramelessDialog.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QPointer>

class AnchorWidget;
class EngineWork;
class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;

/// One dialog class for three pages, of which an instance builds and runs exactly one: a new draft (name, preset paper,
/// size and PPI), the image size of the current work (scales the picture) and its canvas size (crops or extends it
/// around an anchor cell). Sizes are held in pixels; each size field can be shown and typed in millimetres, converted
/// at the PPI that the page holds.
class UIImageDialog : public FramelessDialog
{
    Q_OBJECT

public:
    static constexpr int MinSize = 200;
    static constexpr int MaxSize = 6000;
    static constexpr int MinPpi = 10;
    static constexpr int MaxPpi = 600;
    /// What the millimetre conversions use while no positive PPI is held, e.g. while the field is being retyped.
    static constexpr int DefaultPpi = 300;
    static constexpr int DefaultWidth = 2480;
    static constexpr int DefaultHeight = 3508;

    explicit UIImageDialog(QWidget *parent = nullptr);

    /// Each builds its page, runs it modally and gives 1 after a confirmed change, 0 otherwise. The two size pages give
    /// 0 at once, showing nothing, while no work is open.
    int execNewDraft();
    int execImageSize();
    int execCanvasSize();

    /// round(mm x ppi x 10 / 254), limited to the int range; a PPI below 1 counts as DefaultPpi.
    static int mmToPx(double mm, int ppi);
    /// round(px x 254 / ppi) / 10, one decimal; a PPI below 1 counts as DefaultPpi.
    static double pxToMm(int px, int ppi);

    // The page's parts, null where the page has none.
    QLineEdit *nameField() const { return m_name; }
    QComboBox *presetBox() const { return m_preset; }
    QComboBox *widthUnitBox() const { return m_widthUnit; }
    QComboBox *heightUnitBox() const { return m_heightUnit; }
    QLineEdit *widthField() const { return m_widthField; }
    QLineEdit *heightField() const { return m_heightField; }
    QLineEdit *ppiField() const { return m_ppiField; }
    QLabel *sizeLabel() const { return m_sizeLabel; }
    QLabel *newSizeLabel() const { return m_newSizeLabel; }
    QLabel *widthRangeLabel() const { return m_widthRange; }
    QLabel *heightRangeLabel() const { return m_heightRange; }
    AnchorWidget *anchorWidget() const { return m_anchor; }
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }

public slots:
    void onPresetChanged(int index);
    void onUnitChanged(int unit);

private:
    enum class Page { NewDraft, ImageSize, CanvasSize };

    /// The size pages work on the current work at its present size; false when no work is open.
    bool takeCurrentWork();

    int runPage(Page page, QWidget *body, const QString &title, const QString &okText, const QString &cancelText);
    /// The width or height row: field, unit box and range label.
    void addSizeRow(QBoxLayout *layout, QWidget *label, bool isWidth);
    void makePpiField(int ppi);
    void addPpiRow(QBoxLayout *layout, QWidget *label, int ppi);
    void connectUnitBoxes();
    void onSizeEdited(bool isWidth);
    int ppiValue() const;
    void onConfirm();
    void showRefusal(const QString &text);

    QString m_bodyStyle;
    QComboBox *m_preset = nullptr;
    QComboBox *m_widthUnit = nullptr;
    QComboBox *m_heightUnit = nullptr;
    QLineEdit *m_widthField = nullptr;
    QLineEdit *m_heightField = nullptr;
    QLineEdit *m_ppiField = nullptr;
    QLabel *m_newSizeLabel = nullptr;
    QIntValidator m_pixelValidator;
    QDoubleValidator m_mmValidator;
    QLabel *m_widthRange = nullptr;
    QLabel *m_heightRange = nullptr;
    int m_width = DefaultWidth;
    int m_height = DefaultHeight;

    Page m_page = Page::NewDraft;
    QLineEdit *m_name = nullptr;
    QLabel *m_sizeLabel = nullptr;
    AnchorWidget *m_anchor = nullptr;
    /// The work a size page was built for; its estimate follows the typed size.
    QPointer<EngineWork> m_work;
};
