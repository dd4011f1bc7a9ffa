#include "engine/history/RoomHistoryMerge.h"

#include "engine/protobuf/DrawModel.pb.h"
#include "engine/protobuf/LayerAction.pb.h"

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace {

/// What the merge knows of one member. Records are named by their sequence number, which is also the position + 1 in
/// the merged input.
struct MemberLists
{
    std::deque<int> undo; // oldest first
    std::vector<int> redo; // in the order the steps were undone
    std::deque<int> uncounted; // oldest first, not yet committed
    std::deque<int> all; // oldest first
};

class RoomMerge
{
public:
    explicit RoomMerge(DrawData &record)
        : m_record(record)
    {
        m_input.reserve(record.redoundoactions_size() + record.otherreplayactions_size());
        m_input.insert(m_input.end(), record.redoundoactions().begin(), record.redoundoactions().end());
        m_input.insert(m_input.end(), record.otherreplayactions().begin(), record.otherreplayactions().end());
    }

    void run()
    {
        for (int sequence = 1; sequence <= int(m_input.size()); ++sequence)
            take(sequence);

        std::vector<int> tail;
        for (const auto &[key, lists] : m_members)
            tail.insert(tail.end(), lists.all.begin(), lists.all.end());
        std::sort(tail.begin(), tail.end());

        m_record.clear_redoundoactions();
        for (const int sequence : tail)
            *m_record.add_redoundoactions() = actionOf(sequence);
        m_record.clear_otherreplayactions();
    }

private:
    const Any &actionOf(int sequence) const { return m_input[sequence - 1]; }

    void commit(int sequence) { *m_record.add_allactions() = actionOf(sequence); }

    void take(int sequence)
    {
        // Only envelopes say whose history an action belongs to.
        const UnwrappedAction unwrapped = unwrapAction(actionOf(sequence));
        if (!unwrapped.author)
            return;
        MemberLists &lists = m_members[unwrapped.author->key];
        lists.all.push_back(sequence);

        const Any &action = unwrapped.action;
        if (action.Is<RedoUndoMsg>()) {
            const std::optional<RedoUndoMsg> step = unpackMessage<RedoUndoMsg>(action);
            if (!step)
                return;
            // An undo or redo with nothing to act on changes no list; the canvas will find nothing to do either.
            if (step->undo() && !lists.undo.empty()) {
                lists.redo.push_back(lists.undo.back());
                lists.undo.pop_back();
            } else if (!step->undo() && !lists.redo.empty()) {
                lists.undo.push_back(lists.redo.back());
                lists.redo.pop_back();
            }
        } else if (isUncountedAction(action)) {
            lists.uncounted.push_back(sequence);
        } else {
            takeCounted(lists, sequence);
        }
    }

    void takeCounted(MemberLists &lists, int sequence)
    {
        // A new step ends every chance of redoing the undone ones.
        lists.redo.clear();
        lists.undo.push_back(sequence);
        while (int(lists.undo.size() + lists.redo.size()) > kRoomUndoWindow && !lists.undo.empty()) {
            const int first = lists.undo.front();
            // Uncounted actions recorded before the step are committed ahead of it, in recording order.
            while (!lists.uncounted.empty() && lists.uncounted.front() <= first) {
                commit(lists.uncounted.front());
                lists.uncounted.pop_front();
            }
            commit(first);
            lists.undo.pop_front();
        }

        // The tail of the member begins at its oldest undoable step, or earlier at an uncounted action that is not
        // committed yet.
        const int oldestStep = lists.undo.front();
        while (!lists.all.empty() && lists.all.front() < oldestStep && !isWaiting(lists, lists.all.front()))
            lists.all.pop_front();
    }

    static bool isWaiting(const MemberLists &lists, int sequence)
    {
        return std::find(lists.uncounted.begin(), lists.uncounted.end(), sequence) != lists.uncounted.end();
    }

    DrawData &m_record;
    std::vector<Any> m_input;
    std::map<int, MemberLists> m_members;
};

} // namespace

bool isUncountedAction(const Any &action)
{
    const Any inner = action.Is<PaintMsg>() ? unwrapAction(action).action : action;
    return inner.Is<ScaleAction>() || inner.Is<HideShowAction>() || inner.Is<LockLayerAlphaAction>()
           || inner.Is<ChangeBgVisibleAction>();
}

void mergeRoomHistory(DrawData &autoRecord)
{
    RoomMerge(autoRecord).run();
}
