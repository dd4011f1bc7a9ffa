/*
 * Builds the settings pages, collects the choices in members and stores them when the user
 * confirms. Each build method adds one menu button and one page, paired by position. Choosing a
 * cache folder only checks and remembers it; onSave opens a waiting box, whose go signal runs
 * applySettings, which first moves the cache folder and then writes the other values. The move
 * copies everything into the new folder before the settings and the engine are pointed at it, and
 * m_made lists what the copy created, so that removeMade can undo a failed one.
 */
#include "menus/UISettingDialog.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineRuntime.h"
#include "engine/storage/EngineDraft.h"
#include "services/Setting.h"
#include "services/Shortcuts.h"
#include "services/SystemReport.h"
#include "widgets/CustomWidget.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/StandardDialogs.h"
#include "widgets/UI.h"
#include "widgets/WaitingDialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

#include <mutex>

namespace {

const char NoticeTitle[] = "提示";
const char RootRefused[] = "缓存文件夹不允许设置在磁盘根目录！";
const char NotEmpty[] = "请选择空文件夹！";
const char InsideCurrent[] = "缓存文件夹不允许设置在当前缓存文件夹之内！";
const char BrushCopyFailed[] = "画笔文件拷贝失败，请更换缓存目录重试！";
const char ToolMemoryCopyFailed[] = "工具设置文件拷贝失败，请更换缓存目录重试！";
const char ShortcutsWriteFailed[] = "快捷键文件写入失败，请更换缓存目录重试！";

// Folders differ by letter case where the file system says so.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

/// The folder with every symbolic link resolved, so that two names of one folder compare equal. A folder that does
/// not exist keeps its cleaned absolute path.
QString canonicalFolder(const QString &path)
{
    const QFileInfo info(QDir::fromNativeSeparators(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool sameFolder(const QString &a, const QString &b)
{
    return canonicalFolder(a).compare(canonicalFolder(b), PathCase) == 0;
}

/// `inner` is `outer` itself or lies somewhere below it.
bool isWithin(const QString &inner, const QString &outer)
{
    const QString in = canonicalFolder(inner);
    QString out = canonicalFolder(outer);
    if (in.compare(out, PathCase) == 0)
        return true;
    // Without the slash /data/cache2 would count as lying inside /data/cache. A root already ends
    // with one.
    if (!out.endsWith('/'))
        out += '/';
    return in.startsWith(out, PathCase);
}

/// The root of the file system, or on a system with drive letters the root of a drive.
bool isRootFolder(const QString &path)
{
#ifdef Q_OS_WIN
    QString letters = path;
    letters.replace('\\', '/').remove('/');
    if (letters.endsWith(':'))
        return true;
#endif
    return QDir(canonicalFolder(path)).isRoot();
}

void notify(const QString &text)
{
    QyxMessageBox(text, NoticeTitle, false).exec();
}

QLabel *label(const QString &text)
{
    auto *result = new QLabel(text);
    result->setObjectName("lb-14-4-2");
    return result;
}

/// The common frame of every page; returns the inner box that takes the page's controls.
QVBoxLayout *addPage(QStackedWidget *stack, const QString &title, int spacing)
{
    CustomWidget *page = CustomWidget::create("setting-page");
    stack->addWidget(page);
    QVBoxLayout *frame = UI::vbox(0, 0, page);
    auto *titleLabel = new QLabel(title);
    titleLabel->setFixedHeight(28);
    titleLabel->setObjectName("setting-page-title");
    titleLabel->setIndent(12);
    frame->addWidget(titleLabel);
    QVBoxLayout *inner = UI::vbox(12, 10, 12, 10, spacing);
    frame->addLayout(inner, 1);
    return inner;
}

} // namespace

UISettingDialog::UISettingDialog(QWidget *parent)
    : FramelessDialog(parent)
{
    setTitle("设置", false, true);
    QHBoxLayout *body = UI::hbox(15, 0, 15, 0, 6);
    setBodyLayout(body);

    CustomWidget *menu = CustomWidget::create("setting-menu");
    menu->setFixedWidth(108);
    QVBoxLayout *menuLayout = UI::vbox(4, 2, menu);
    body->addWidget(menu, 0);

    pageStack = new QStackedWidget;
    body->addWidget(pageStack, 1);

    // The order of these calls sets the order of the menu, and pageStack has to exist before them.
    // Since each one adds a button and a page, button i belongs to page i, which switchPage relies
    // on.
    buildTabletPage(menuLayout);
    buildDisplayPage(menuLayout);
    buildCachePage(menuLayout);
    menuLayout->addStretch();

    setButtons("确定", "取消", true, false);
    connect(okButton(), &QPushButton::clicked, this, &UISettingDialog::onSave);

    menuButtons.first()->setChecked(true);
    pageStack->setCurrentIndex(0);
    setFixedSize(720, 440);
}

UISettingDialog::~UISettingDialog() = default;

void UISettingDialog::addMenuButton(const QString &text, QBoxLayout *menuLayout)
{
    auto *button = new QPushButton(text);
    button->setObjectName("setting-menu-btn");
    button->setCheckable(true);
    button->setFixedHeight(22);
    menuButtons.append(button);
    menuLayout->addWidget(button);
    // Only a button being checked switches the page; the unchecking that switchPage does on the
    // others comes back here and is ignored.
    connect(button, &QPushButton::toggled, this, [this, button](bool checked) {
        if (checked)
            switchPage(button);
    });
}

void UISettingDialog::switchPage(QPushButton *button)
{
    for (int i = 0; i < menuButtons.size(); ++i) {
        QPushButton *each = menuButtons.at(i);
        if (each == button) {
            each->setChecked(true);
            pageStack->setCurrentIndex(i);
        } else {
            each->setChecked(false);
        }
    }
}

QString UISettingDialog::tabletInterfaceText(const QString &platformName)
{
    const QString input = SystemReport::tabletInputOf(platformName);
    if (input == QLatin1String("xinput2"))
        return "当前通过 X11 的 XInput 2 读取数位板，压感由系统的数位板驱动提供，无需在此选择接口。";
    if (input == QLatin1String("wayland"))
        return "当前通过 Wayland 数位板协议读取数位板，压感由系统的数位板驱动提供，无需在此选择接口。";
    return QString("当前显示平台为 %1，本程序不知道它如何读取数位板，数位板可能无法使用压感。").arg(platformName);
}

void UISettingDialog::buildTabletPage(QBoxLayout *menuLayout)
{
    addMenuButton("数位板", menuLayout);
    QVBoxLayout *inner = addPage(pageStack, "数位板控制", 8);

    inner->addWidget(label("数位板软件接口（重启Morvatelle生效）"));
    // Qt reads the pen through what the windowing system offers, so there is nothing to choose: the page says what
    // is in use. The stored choice stays as it is, for a later start on a system where it means something.
    QLabel *inUse = label(tabletInterfaceText(QGuiApplication::platformName()));
    inUse->setWordWrap(true);
    inner->addWidget(inUse);
    inner->addStretch();
    // Carried over unchanged, so that applySettings finds no difference to store.
    tabletInterface = appSetting()->runTime.tabletInterfaceTypeV2;
}

void UISettingDialog::buildDisplayPage(QBoxLayout *menuLayout)
{
    addMenuButton("显示", menuLayout);
    QVBoxLayout *inner = addPage(pageStack, "渲染", 8);
    const int stored = appSetting()->runTime.renderModeV2;

    QHBoxLayout *current = UI::hbox(0, 10);
    QLabel *currentTitle = label("当前渲染器：");
    currentTitle->setFixedWidth(170);
    current->addWidget(currentTitle);
    // Shows the stored setting as it was when the dialog was built; a value other than 0 reads
    // OpenGL, even one that has no entry in the list.
    current->addWidget(label(stored != 0 ? "OpenGL" : "OpenGL ES"));
    inner->addLayout(current);

    QHBoxLayout *preferred = UI::hbox(0, 10);
    QLabel *preferredTitle = label("首选渲染器（重启Morvatelle后生效）：");
    preferredTitle->setFixedWidth(270);
    preferredTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    preferred->addWidget(preferredTitle);
    auto *renderers = new QComboBox;
    renderers->setFixedHeight(25);
    renderers->setView(new QListView(renderers));
    // 0 paints with OpenGL ES through EGL, 1 with desktop OpenGL through GLX.
    renderers->addItem("OpenGL ES");
    renderers->addItem("OpenGL");
    // An index outside the list leaves the box without a selection.
    renderers->setCurrentIndex(stored);
    // Takes the stored number and not the box's index, so that a number the list cannot show is
    // kept until the user picks an entry.
    renderMode = stored;
    connect(renderers, &QComboBox::currentTextChanged, this,
            [this, renderers] { renderMode = renderers->currentIndex(); });
    preferred->addWidget(renderers, 1);
    inner->addLayout(preferred);
    inner->addStretch();
}

void UISettingDialog::buildCachePage(QBoxLayout *menuLayout)
{
    addMenuButton("缓存文件夹", menuLayout);
    QVBoxLayout *inner = addPage(pageStack, "缓存文件路径", 10);

    inner->addWidget(label("请设置缓存文件夹的位置。建议为其他软件不使用的文件夹。"));
    QHBoxLayout *row = UI::hbox(0, 0);
    row->addWidget(label("缓存文件路径"));
    row->addSpacing(12);
    auto *pathEdit = new QLineEdit(appSetting()->runTime.cacheFolder);
    pathEdit->setReadOnly(true);
    pathEdit->setFixedHeight(25);
    pathEdit->setStyleSheet("border:1px solid #C5C6C7;background:#FFFFFF;border-radius:0px;border-top-left-radius:4px;"
                            "border-bottom-left-radius:4px;padding:0px 10px;font-size:12px;font-family:SimSun;"
                            "font-weight:400;color:#222222;");
    row->addWidget(pathEdit, 1);
    auto *browse = new QPushButton("浏览");
    browse->setFixedSize(60, 25);
    browse->setStyleSheet("background:#FFFFFF;border:1px solid #C5C6C7;border-left:none;border-radius:0px;"
                          "border-top-right-radius:4px;border-bottom-right-radius:4px;font-size:12px;"
                          "font-family:SimSun;font-weight:400;color:#222222;");
    row->addWidget(browse);
    inner->addLayout(row);
    inner->addStretch();
    connect(browse, &QPushButton::clicked, this, [this, pathEdit] { chooseCacheFolder(pathEdit); });
}

void UISettingDialog::chooseCacheFolder(QLineEdit *pathEdit)
{
    const QString path = standardDialogs::existingFolder(this, "缓存文件路径", appSetting()->runTime.cacheFolder);
    if (path.isEmpty())
        return;
    if (isRootFolder(path)) {
        notify(RootRefused);
        return;
    }
    // Hidden and system entries are not listed, so they do not count.
    if (!QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) {
        notify(NotEmpty);
        return;
    }
    // A folder inside the current one would end up holding a copy of itself; the current folder itself is fine and
    // moves nothing.
    const QString current = appSetting()->runTime.cacheFolder;
    if (isWithin(path, current) && !sameFolder(path, current)) {
        notify(InsideCurrent);
        return;
    }
    pathEdit->setText(path);
    // Only remembered here; files are copied in applySettings. An empty value means that no folder
    // was chosen.
    cacheFolder = path;
}

void UISettingDialog::onSave()
{
    bool ok = false;
    WaitingDialog box("修改设置中...", this, false, false);
    // box and ok are captured by reference, which holds because exec keeps this method, and so
    // both of them, alive until the box closes. ok stays false if go is never emitted, and the
    // settings dialog then stays open.
    connect(&box, &WaitingDialog::go, this, [this, &box, &ok] { applySettings(&box, ok); });
    box.exec();
    if (ok)
        accept();
}

void UISettingDialog::applySettings(WaitingDialog *box, bool &ok)
{
    ok = true;
    setting::RunTime &runTime = appSetting()->runTime;

    // The move comes first: when it fails, no value of this dialog is stored.
    if (!cacheFolder.isEmpty() && !sameFolder(cacheFolder, runTime.cacheFolder)) {
        // The resolved path is what gets stored, so the cache does not depend on the link through
        // which the folder was chosen.
        const QString failure = moveCacheFolder(canonicalFolder(cacheFolder));
        if (!failure.isEmpty()) {
            ok = false;
            box->close();
            notify(failure);
            return;
        }
    }

    if (tabletInterface != runTime.tabletInterfaceTypeV2)
        runTime.tabletInterfaceTypeV2 = tabletInterface;
    if (renderMode != runTime.renderModeV2 || scaleMode != runTime.scaleAlgorithm) {
        runTime.renderModeV2 = renderMode;
        runTime.scaleAlgorithm = scaleMode;
    }
    // Reached after a successful move too, so this also marks the cacheFolder that moveCacheFolder
    // set.
    runTime.markChanged();
    box->finish(500);
}

// Copies brushes, tool memory and shortcuts to the new folder, then switches to it. Returns an
// empty text on success, else the message to show. The steps that report a failure all come before
// the settings are touched, so the old folder then stays in use; on success it is left in place
// with its files.
QString UISettingDialog::moveCacheFolder(const QString &folder)
{
    setting::RunTime &runTime = appSetting()->runTime;
    m_made.clear();
    const auto fail = [this](const char *message) {
        removeMade();
        return QString::fromUtf8(message);
    };

    // Checked again: a link chosen earlier may lead elsewhere by now.
    if (isRootFolder(folder))
        return fail(RootRefused);
    if (isWithin(folder, runTime.cacheFolder))
        return fail(InsideCurrent);
    if (isWithin(runTime.cacheFolder, folder))
        return fail(NotEmpty);

    // Keeps the brush saver from writing into the old folder while it is copied.
    const std::lock_guard lock(appEngineRuntime()->mutex());

    // The lock is held until this method returns, so switching the engine and the brushes to the
    // new folder falls under it too.
    const QDir target(folder);
    const QString brushes = target.absoluteFilePath("brushes");
    // The outer folder is recorded before the inner one, so that removeMade, going backwards, has
    // dealt with brushes when it comes to the folder. A folder that was there already is not
    // recorded and survives a failure.
    for (const QString &path : {folder, brushes}) {
        if (QFileInfo::exists(path))
            continue;
        if (!QDir().mkpath(path))
            return fail(BrushCopyFailed);
        m_made << path;
    }
    // The source comes from the settings, which have to name the old folder until every copy is
    // done.
    if (!copyFolder(QDir(runTime.brushesPath()), QDir(brushes)))
        return fail(BrushCopyFailed);

    const QString toolMemory = target.absoluteFilePath("en_setting");
    // Tool memory is optional, and a file already in the new folder is kept.
    if (QFileInfo::exists(runTime.enSettingPath()) && !QFileInfo::exists(toolMemory)) {
        if (!QFile::copy(runTime.enSettingPath(), toolMemory))
            return fail(ToolMemoryCopyFailed);
        m_made << toolMemory;
    }

    // Written before anything is re-pointed, so that a folder that takes no files changes nothing.
    const QString shortcuts = target.absoluteFilePath("shortcuts");
    // Looked up before saving, because afterwards the file exists in both cases and could not be
    // told apart from one made here.
    const bool hadShortcuts = QFileInfo::exists(shortcuts);
    if (!appShortcuts()->save(shortcuts))
        return fail(ShortcutsWriteFailed);
    if (!hadShortcuts)
        m_made << shortcuts;

    EngineRuntime *engine = appEngineRuntime();
    for (EngineDraft *draft : engine->drafts())
        draft->markDamaged();
    // Set before brushesPath() is read for the brush manager below, so that it gets the new
    // folder's path.
    runTime.cacheFolder = folder;
    engine->setDataFolder(folder);
    BrushPkgManager::instance()->setDataFolder(runTime.brushesPath());
    m_made.clear();
    return QString();
}

void UISettingDialog::removeMade()
{
    // Backwards through the list, files go before the folder that holds them: for folder, brushes,
    // brushes/a the order is a, brushes, folder. rmdir takes only an empty folder, so one that has
    // got other content stays.
    while (!m_made.isEmpty()) {
        const QString path = m_made.takeLast();
        if (QFileInfo(path).isDir())
            QDir().rmdir(path);
        else
            QFile::remove(path);
    }
}

// Copies one level and calls itself for each subfolder, stopping at the first failure and leaving
// the clean-up to the caller. A missing source has no entries and counts as copied.
bool UISettingDialog::copyFolder(const QDir &from, const QDir &to)
{
    // A target inside the source would be listed and copied again and again.
    if (from.exists() && isWithin(to.absolutePath(), from.absolutePath()))
        return false;

    // Links are left out, so the copy cannot follow one out of the source or round in a circle.
    // Hidden entries are not listed either.
    const QFileInfoList entries =
        from.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString target = to.absoluteFilePath(name);
        if (entry.isDir()) {
            // mkpath also succeeds for a folder that exists, so only this earlier look tells
            // whether it was made here.
            const bool existed = QFileInfo::exists(target);
            if (!to.mkpath(name))
                return false;
            if (!existed)
                m_made << target;
            if (!copyFolder(QDir(entry.absoluteFilePath()), QDir(target)))
                return false;
        } else {
            // QFile::copy does not overwrite: a file of that name in the target ends the copy with
            // a failure, and, not being recorded, it is not deleted by removeMade.
            if (!QFile::copy(entry.absoluteFilePath(), target))
                return false;
            m_made << target;
        }
    }
    return true;
}
