#pragma once

#include "widgets/FramelessDialog.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class CloudDraft;
class FlowLayout;
class QCheckBox;
class QLabel;
class QNetworkReply;

/// The drafts that the web service keeps for the account: select and delete them, download any stored version of one
/// as a document, and upload a document as a new cloud draft. Built without parent on the caller's stack and run
/// with exec().
class CloudDraftsDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit CloudDraftsDialog(QWidget *parent = nullptr);

    const QList<CloudDraft *> &tiles() const { return m_tiles; }
    QLabel *countLabel() const { return m_countLabel; }
    QCheckBox *checkAllBox() const { return m_checkAll; }
    bool inManageMode() const;

public slots:
    void onUpolad();
    void onMgr();
    void onCheckAll(bool checked);
    void onCancelMgr();
    void onRemove();
    void onDraftClicked(CloudDraft *tile);
    void onDload(int id, QString fileUrl, QString coverUrl);

private:
    static void onDraftsLoaded(bool ok, QJsonObject reply, void *context);
    static void onDraftsDeleted(bool ok, QJsonObject reply, void *context);
    static void onDraftDownloaded(bool ok, QNetworkReply *reply, void *context);
    static void uploadWithCredentials(bool ok, QJsonObject reply, void *context);
    static void onSyncDraftReply(bool ok, QJsonObject reply, void *context);
    static void onDraftsReloaded(bool ok, QJsonObject reply, void *context);

    /// Makes the tiles of a list reply; false when the reply was refused (its message is shown then).
    bool fillList(const QJsonObject &reply);
    void clearTiles();
    void showCount();

    QLabel *m_countLabel;
    QList<QWidget *> m_normalWidgets;
    QList<QWidget *> m_manageWidgets;
    QList<CloudDraft *> m_tiles;
    FlowLayout *m_flow;
    QCheckBox *m_checkAll;
};
