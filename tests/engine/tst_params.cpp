/*
 * Checks how Params stores, announces and exchanges its values. A ChangeLog connected to a set
 * turns both of its signals into one ordered list of strings. Comparing that whole list tests
 * values, order and the absence of extra signals together.
 */
#include "engine/Params.h"
#include "tests/support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

/// Lists the changes of a set as "name old>new".
struct ChangeLog
{
    explicit ChangeLog(Params &params)
    {
        // The signals pass the new value before the old one, and the entry swaps them. The
        // connected copies keep a pointer to this object, so a log must not be moved while its set
        // can still emit.
        const auto note = [this](const QString &name, auto newVal, auto oldVal) {
            entries << QString("%1 %2>%3").arg(name).arg(oldVal).arg(newVal);
        };
        QObject::connect(&params, &Params::changedF,
                         [=](const QString &name, double a, double b) { note(name, a, b); });
        QObject::connect(&params, &Params::changedS,
                         [=](const QString &name, QString a, QString b) { note(name, a, b); });
    }

    QStringList entries;
};

} // namespace

class TestParams : public QObject
{
    Q_OBJECT

private slots:
    void missingValuesReadAsMinusOneOrEmpty()
    {
        Params params;
        params.setS("text", "only");
        params.setF("number", -1.9);

        bool ok = true;
        QCOMPARE(params.getF("text", &ok), -1.0);
        QVERIFY(!ok);
        // -1.9 is cut towards zero, where rounding would give -2; ok tells this stored value from
        // a missing one.
        QCOMPARE(params.getI("number", &ok), -1);
        QVERIFY(ok);
        QCOMPARE(params.getS("number", &ok), QString());
        QVERIFY(!ok);
    }

    void announcesOnlyRealChanges()
    {
        Params params;
        ChangeLog log(params);
        params.setF("a", -1);
        params.setF("a", -1);
        params.setF("a", 0.4);
        // 0.4 already reads as the integer 0, so this call is silent and the fraction survives;
        // the next call reports 0 as the old value.
        params.setI("a", 0);
        QCOMPARE(params.getF("a"), 0.4);
        params.setI("a", 1);
        params.setS("a", "x");
        params.setS("a", "x");
        params.clear();
        QCOMPARE(log.entries, QStringList({"a -1>-1", "a -1>0.4", "a 0>1", "a >x"}));
        QVERIFY(params.toJson().isEmpty());
    }

    void travelsAsJson()
    {
        const auto text = [](const Params &set) { return QJsonDocument(set.toJson()).toJson(QJsonDocument::Compact); };
        Params params;
        params.setF("width", 2.5);
        QCOMPARE(text(params), R"({"numbers":{"width":2.5}})");
        params.setS("name", "pen");
        QCOMPARE(text(params), R"({"numbers":{"width":2.5},"strings":{"name":"pen"}})");

        Params copy;
        ChangeLog log(copy);
        copy.fromJson(params.toJson());
        copy.fromJson({{"numbers", 3}});
        QCOMPARE(log.entries, QStringList({"width -1>2.5", "name >pen"}));
    }

    void resetZeroesWhatTheOtherSetLacks()
    {
        Params params;
        params.fromJson({{"numbers", QJsonObject{{"same", 1}, {"z", 5}}}, {"strings", QJsonObject{{"y", "old"}}}});
        Params initial;
        initial.fromJson({{"numbers", QJsonObject{{"same", 1}, {"b", 2}}}, {"strings", QJsonObject{{"a", "new"}}}});

        ChangeLog log(params);
        params.resetFrom(initial);
        // Names absent from the other set come first, set to 0 or empty rather than removed, then
        // the new values; the equal "same" stays silent.
        QCOMPARE(log.entries, QStringList({"z 5>0", "y old>", "b -1>2", "a >new"}));
        QCOMPARE(params.getF("z"), 0.0);
    }
};

MORVATELLE_TEST_MAIN(TestParams)
#include "tst_params.moc"
