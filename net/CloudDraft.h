#pragma once

#include "widgets/CustomMenu.h"
#include "widgets/CustomWidget.h"

#include <QJsonObject>
#include <QString>

class QLabel;
class QVBoxLayout;

/// The drop-down list of the stored versions of one cloud draft, each with a "下载" button. The versions are asked
/// for the first time the menu opens, and only then.
class CloudDraftLog : public CustomMenu
{
    Q_OBJECT

public:
    CloudDraftLog(int draftId, QWidget *parent);

    bool isLoaded() const { return m_loaded; }

signals:
    /// The version chosen: its own id, its document and its cover.
    void dload(int id, QString fileUrl, QString coverUrl);

public slots:
    void onLoad();

private:
    static void onLogLoaded(bool ok, QJsonObject reply, void *context);

    bool m_loaded = false;
    QLabel *m_placeholder;
    QVBoxLayout *m_rows;
    int m_draftId;
};

/// One cloud draft in the cloud drafts dialog: its cover, name and last update, and the menu of its versions on the
/// date. A press on the tile itself is reported, so that the dialog can select it.
class CloudDraft : public CustomWidget
{
    Q_OBJECT

public:
    CloudDraft(int id, const QString &name, const QString &coverUrl, const QString &updateTime,
               QWidget *parent = nullptr);

    /// Renews the look only when the state changes.
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

    CloudDraftLog *versionMenu() const { return m_log; }

signals:
    void clicked(CloudDraft *tile);
    void dload(int id, QString fileUrl, QString coverUrl);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void applyStyle();

    bool m_checked = false;
    CloudDraftLog *m_log;
};
