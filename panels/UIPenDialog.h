#pragma once

#include "widgets/FramelessDialog.h"

#include <QList>
#include <QPair>
#include <QString>

/// The small questions of the brush list: a group name, a new brush, a new brush name. Made for one page: call one
/// page method, read what it filled in and let the dialog go. Every page writes its fields back whether or not the
/// user accepted, and answers true only for an accept; it checks nothing of what was typed.
class UIPenDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UIPenDialog(QWidget *parent = nullptr);

    bool newBox(QString &name);
    /// `groups` holds (name, id) pairs in the order shown; `groupId` receives the id of the chosen one.
    bool addNewPen(QString &name, const QList<QPair<QString, QString>> &groups, QString &groupId,
                   bool &useCurrentParams);
    bool confirmDelete(const QString &brushName);
    bool renameBrush(QString &name);

private:
    /// The body with the look of the fields, and the title and buttons every page shares.
    QWidget *preparePage(const QString &title);
    bool askName(const QString &title, QString &name);
    bool run();
};
