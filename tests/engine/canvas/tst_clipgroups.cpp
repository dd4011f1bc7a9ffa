/*
 * Checks how roles in a layer stack are rewritten when a layer is clipped, released, copied,
 * removed or moved. Stacks are written as notation such as "B1 M1 T1" and parsed into role lists;
 * run() edits a list, applies the changes ClipGroups returns and hands back the result. One test
 * compares results with expected notation row by row. The other runs the commands over the
 * seven-layer lists from allLists() and asks followsClipRule() about each outcome.
 */
#include "engine/canvas/ClipGroups.h"
#include "tests/support/ClipNotation.h"
#include "tests/support/TestMain.h"

namespace {

enum Command { Clip, Release, Copy, Remove, Move };

/// Runs a command the way the canvas does. `argument` is the version of a copy or the target of a move.
ClipRoles run(ClipRoles roles, Command command, int index, int argument)
{
    ClipChanges changes;
    // Taken by value, since the inserts and erases below shift the elements of roles.
    const ClipRole subject = roles[index];
    switch (command) {
    case Clip:
        changes = ClipGroups::clip(roles, index);
        break;
    case Release:
        changes = ClipGroups::release(roles, index);
        break;
    case Copy:
        // The copy lands directly above its source with the same type and group, so index still
        // names the source and the changes alone must tell the two apart.
        roles.insert(roles.begin() + index + 1, {"copy", subject.type, subject.group});
        changes = ClipGroups::afterCopy(roles, index, argument);
        break;
    case Remove:
        // Removal asks for its changes while the layer is still listed, but they are applied after
        // the erase, so they must not name the removed layer: the search below would find nothing.
        changes = ClipGroups::forRemoval(roles, index);
        roles.erase(roles.begin() + index);
        break;
    case Move:
        roles.erase(roles.begin() + index);
        // The target counts positions in the list without the moved layer, so it is also the final
        // index: moving 0 to 2 in "- B1 T1" gives "B1 T1 -".
        roles.insert(roles.begin() + argument, subject);
        changes = ClipGroups::afterMove(roles, index, argument);
        break;
    }

    // A change whose old values disagree with the list ends the run with "T0", which no row of the
    // table expects.
    for (const auto &change : changes) {
        ClipRole &role = *std::find_if(roles.begin(), roles.end(),
                                       [&](const ClipRole &other) { return other.layerId == change.layerid(); });
        // Undo relies on the old values.
        if (role.type != change.oldtype() || role.group != change.oldgroupid())
            return parseClipRoles("T0");
        role.type = change.newtype();
        role.group = change.newgroupid();
    }
    return roles;
}

/// Every well-formed list of that length: each layer but the first is clipped to the one below it or not.
std::vector<ClipRoles> allLists(int length)
{
    std::vector<ClipRoles> lists;
    // Bit i says that layer i is clipped to the one below. Steps of two keep bit 0 clear, so seven
    // layers give 64 lists.
    for (int clipped = 0; clipped < 1 << length; clipped += 2) {
        QStringList words;
        int group = 0;
        for (int i = 0; i < length; ++i) {
            const bool self = clipped >> i & 1;
            const bool above = clipped >> (i + 1) & 1;
            // A group starts at a layer that is not clipped but has a clipped one above. For four
            // layers, clipped = 6 gives "B1 M1 T1 -".
            group += !self && above;
            words.append(self || above ? QString(!self ? "B%1" : above ? "M%1" : "T%1").arg(group) : "-");
        }
        lists.push_back(parseClipRoles(words.join(' ')));
    }
    return lists;
}

} // namespace

// Lets QTest store Command in a column; it has to stand outside the namespace.
Q_DECLARE_METATYPE(Command)

class ClipGroupsTest : public QObject
{
    Q_OBJECT

private slots:
    void commands_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QString>("after");
        const auto row = [](const char *name, const char *before, Command command, int index, int argument,
                            const char *after) {
            QTest::newRow(name) << before << command << index << argument << after;
        };

        row("new group", "B4 T4 - -", Clip, 3, 0, "B4 T4 B5 T5");
        row("group grows downwards", "- B2 T2", Clip, 1, 0, "B2 M2 T2");
        row("group grows upwards", "B2 T2 -", Clip, 2, 0, "B2 M2 T2");
        // The joined group takes the number of the lower group, here 2, not the smaller number.
        row("groups join", "B2 T2 B1 M1 T1", Clip, 2, 0, "B2 M2 M2 M2 T2");
        row("clipped already", "B1 M1 T1", Clip, 1, 0, "B1 M1 T1");
        row("release above a middle", "B1 M1 M1 T1 B2 T2", Release, 2, 0, "B1 T1 - - B2 T2");
        row("release above the base", "B1 M1 T1", Release, 1, 0, "- - -");
        row("release a free layer", "B1 T1 - -", Release, 2, 0, "B1 T1 - -");

        row("copy a base", "B1 T1", Copy, 0, 1, "B1 M1 T1");
        row("copy a middle", "B1 M1 T1", Copy, 1, 1, "B1 M1 M1 T1");
        row("copy a top", "B1 T1 -", Copy, 1, 1, "B1 M1 T1 -");
        row("old copy of a base", "B1 M1 T1", Copy, 0, 0, "- - - -");
        // The copy closes the group as its top, and the layers above it are set free.
        row("old copy of a middle", "B1 M1 M1 T1", Copy, 1, 0, "B1 M1 T1 - -");
        row("old copy of a top", "B1 T1", Copy, 1, 0, "B1 M1 T1");

        row("remove the only clipped layer", "B1 T1", Remove, 1, 0, "-");
        row("remove a top", "B1 M1 T1", Remove, 2, 0, "B1 T1");
        row("remove a middle", "B1 M1 T1", Remove, 1, 0, "B1 T1");
        row("remove a base", "B1 M1 T1 B2 T2", Remove, 0, 0, "- - B2 T2");

        row("free layer into a group", "B1 T1 -", Move, 2, 1, "B1 M1 T1");
        row("free layer over a group", "- B1 T1", Move, 0, 2, "B1 T1 -");
        row("base down and out", "- B1 M1 T1", Move, 1, 0, "- - - -");
        row("base into another group", "B1 T1 B2 T2", Move, 0, 2, "- B2 M2 T2");
        row("top up and out", "B1 M1 T1 -", Move, 2, 3, "B1 T1 - -");
        row("top under its base", "B1 T1", Move, 1, 0, "- -");
        row("top down in its group", "B1 M1 M1 T1", Move, 3, 1, "B1 M1 M1 T1");
        row("middle over the top", "B1 M1 T1", Move, 1, 2, "B1 M1 T1");
        // The moved base ends as the top over the last layer it passed, which becomes the base;
        // the rest go free.
        row("base up in its group", "B1 M1 M1 M1 T1", Move, 0, 2, "- B1 T1 - -");
        row("base over its top", "B1 M1 T1 -", Move, 0, 2, "- - - -");
    }

    void commands()
    {
        QFETCH(QString, before);
        QFETCH(Command, command);
        QFETCH(int, index);
        QFETCH(int, argument);
        QTEST(clipNotation(run(parseClipRoles(before), command, index, argument)), "after");
    }

    void everyCommandOnEveryListKeepsTheRule()
    {
        constexpr int Length = 7;
        for (const ClipRoles &roles : allLists(Length)) {
            // Checked first, so that a later failure can be put down to the command.
            QVERIFY(followsClipRule(roles));
            for (int index = 0; index < Length; ++index) {
                std::vector<std::pair<Command, int>> commands{{Copy, 0}, {Copy, 1}, {Remove, 0}};
                // The lowest layer has nothing below it to be clipped to. With six moves per layer
                // this makes 9 + 6 * 11 = 75 runs per list.
                if (index > 0)
                    commands.insert(commands.end(), {{Clip, 0}, {Release, 0}});
                for (int to = 0; to < Length; ++to) {
                    if (to != index)
                        commands.emplace_back(Move, to);
                }
                for (const auto &[command, argument] : commands) {
                    const ClipRoles after = run(roles, command, index, argument);
                    QVERIFY2(followsClipRule(after), qPrintable(QString("%1, command %2 (%3, %4): %5")
                                                                    .arg(clipNotation(roles))
                                                                    .arg(command)
                                                                    .arg(index)
                                                                    .arg(argument)
                                                                    .arg(clipNotation(after))));
                }
            }
        }
    }
};

MORVATELLE_TEST_MAIN(ClipGroupsTest)
#include "tst_clipgroups.moc"
