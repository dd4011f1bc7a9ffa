#pragma once

#include "widgets/FramelessDialog.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

class QBoxLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class WaitingDialog;

/// The 设置 dialog: the tablet interface in use, the preferred renderer and the cache folder, one page each.
///
/// Nothing is applied while it is open: the pages stage their values and 确定 applies them in one step inside a
/// waiting box. The tablet page only tells which interface the windowing system reads the pen with and keeps the
/// stored choice unchanged. The renderer takes effect at the next start; a new cache folder at once, with
/// the brush library, the tool memory and the shortcuts moved into it. A move that fails changes no setting at all.
/// Built on the stack without parent and run with exec(), only while no work is open.
class UISettingDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UISettingDialog(QWidget *parent = nullptr);
    ~UISettingDialog() override;

    /// Copies the tree below `from` into `to`, which must exist. Hidden entries and symbolic links are neither
    /// followed nor copied. Stops with false at the first entry that cannot be copied, and refuses to copy a folder
    /// into itself or into one of its own sub-folders. A missing or empty source gives true.
    bool copyFolder(const QDir &from, const QDir &to);

    /// What the 数位板 page says of the tablet interface that Qt's platform plug-in `platformName` reads the pen with.
    static QString tabletInterfaceText(const QString &platformName);

public slots:
    void onSave();

private:
    void addMenuButton(const QString &text, QBoxLayout *menuLayout);
    void buildTabletPage(QBoxLayout *menuLayout);
    void buildDisplayPage(QBoxLayout *menuLayout);
    void buildCachePage(QBoxLayout *menuLayout);
    void switchPage(QPushButton *button);
    void chooseCacheFolder(QLineEdit *pathEdit);
    void applySettings(WaitingDialog *box, bool &ok);

    /// Copies the brush library, the tool memory and the shortcuts into `folder` and, only when all of that worked,
    /// marks the drafts damaged and points the settings, the engine and the brush library at it. Returns the message
    /// for the user on failure, when everything stays as it was and what was made in `folder` is removed again.
    QString moveCacheFolder(const QString &folder);
    /// Removes what the last move made, newest first.
    void removeMade();

    QVector<QPushButton *> menuButtons;
    QStackedWidget *pageStack = nullptr;
    int tabletInterface = 0;
    int renderMode = 0;
    int scaleMode = 0;
    QString cacheFolder;

    /// The files and folders that the running move created, in the order made.
    QStringList m_made;
};
