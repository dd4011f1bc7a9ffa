/*
 * Works out the role changes that a layer command causes in the clipping groups. Each public
 * function moves the roles into a RoleEditor, edits them there and returns the recorded changes.
 * Later steps read what earlier ones wrote, so the order of the edits matters. Indexes run from
 * bottom to top; reading past either end gives an ungrouped layer, while set needs an index that
 * exists.
 */
#include "engine/canvas/ClipGroups.h"

#include <algorithm>

namespace {

constexpr LayerInfo::ClipMaskType None = LayerInfo::Mask_NONE;
constexpr LayerInfo::ClipMaskType Top = LayerInfo::MASK_TOP;
constexpr LayerInfo::ClipMaskType Middle = LayerInfo::MASK_MIDDLE;
constexpr LayerInfo::ClipMaskType Base = LayerInfo::MASK_BOTTOM;

/// Changes roles and keeps a list of what it did. Beyond both ends of the list lie layers that are in no group.
class RoleEditor
{
public:
    explicit RoleEditor(ClipRoles roles)
        : m_roles(std::move(roles))
    {
    }

    LayerInfo::ClipMaskType type(int index) const { return contains(index) ? m_roles[index].type : None; }
    int group(int index) const { return contains(index) ? m_roles[index].group : 0; }

    /// Whether the group of this layer goes on above it.
    bool continuesAbove(int index) const { return type(index) == Base || type(index) == Middle; }

    int unusedGroup() const
    {
        int largest = 0;
        for (const ClipRole &role : m_roles)
            largest = std::max(largest, role.group);
        // At least 1, since 0 stands for no group. Gaps are not refilled: groups 1 and 3 give 4.
        return largest + 1;
    }

    /// The index after the run of layers from `first` upwards that are in the group.
    int runEnd(int first, int runGroup) const
    {
        int end = first;
        // Without the check for 0 the loop would not end, as group gives 0 for every index beyond
        // the list.
        while (runGroup != 0 && group(end) == runGroup)
            ++end;
        return end;
    }

    void set(int index, LayerInfo::ClipMaskType newType, int newGroup)
    {
        // Each call appends an entry, also when nothing differs. A layer set twice gets two, the
        // second starting from the role the first one gave it, so their order has to be kept.
        ClipRole &role = m_roles[index];
        ClipMaskAction::ClipMaskLayerInfo *change = m_changes.Add();
        change->set_layerid(role.layerId);
        change->set_oldtype(role.type);
        change->set_oldgroupid(role.group);
        change->set_newtype(newType);
        change->set_newgroupid(newGroup);
        role.type = newType;
        role.group = newGroup;
    }

    void setType(int index, LayerInfo::ClipMaskType newType) { set(index, newType, group(index)); }

    void ungroup(int first, int end)
    {
        for (int index = first; index < end; ++index)
            set(index, None, 0);
    }

    void ungroupRun(int first, int runGroup) { ungroup(first, runEnd(first, runGroup)); }

    /// Ends a group at this layer, the layers above having left it. A base on its own is no group.
    void closeGroupAt(int index)
    {
        if (type(index) == Middle)
            setType(index, Top);
        else if (type(index) == Base)
            set(index, None, 0);
    }

    ClipChanges takeChanges() { return std::move(m_changes); }

private:
    bool contains(int index) const { return index >= 0 && index < int(m_roles.size()); }

    ClipRoles m_roles;
    ClipChanges m_changes;
};

void joinGroupBelow(RoleEditor &editor, int base)
{
    const int lowerGroup = editor.group(base - 1);
    // Found before the loop, which overwrites the group ids it depends on. Base, Top with another
    // Base, Top above it becomes Base, Middle, Middle, Top in the lower group.
    const int end = editor.runEnd(base, editor.group(base));
    for (int index = base; index < end; ++index)
        editor.set(index, editor.type(index) == Top ? Top : Middle, lowerGroup);
    editor.setType(base - 1, Middle);
}

/// Where the layer that was directly below the moved one is now.
int formerLowerNeighbour(int from, int to)
{
    // Of A, B, C, D, moving D from 3 to 1 leaves C at 3; moving B from 1 to 3 leaves A at 0.
    return to < from ? from : from - 1;
}

// Repairs the old group first, because the moved layer's former role is overwritten at the end. A
// Middle that goes leaves its group valid.
void moveOutOfGroup(RoleEditor &editor, int from, int to)
{
    const int formerBelow = formerLowerNeighbour(from, to);
    if (editor.type(to) == Base)
        editor.ungroupRun(formerBelow + 1, editor.group(to));
    else if (editor.type(to) == Top)
        editor.closeGroupAt(formerBelow);

    if (editor.continuesAbove(to - 1))
        editor.set(to, Middle, editor.group(to - 1));
    else if (editor.type(to) != None)
        editor.set(to, None, 0);
}

void moveWithinGroup(RoleEditor &editor, int from, int to)
{
    const int below = to - 1;
    const LayerInfo::ClipMaskType moved = editor.type(to);
    if (moved == Top) {
        editor.setType(to, Middle);
        editor.closeGroupAt(formerLowerNeighbour(from, to));
    } else if (moved == Middle && editor.type(below) == Top) {
        editor.setType(to, Top);
        editor.setType(below, Middle);
    } else if (moved == Base && editor.type(below) == Middle) {
        // Base, M1, M2, Top with the base moved from 0 to 2 is now M1, M2, Base, Top. M1 and Top
        // leave the group, M2 becomes the base and the old base becomes its Top.
        editor.ungroup(from, below);
        editor.setType(below, Base);
        editor.setType(to, Top);
        editor.ungroupRun(to + 1, editor.group(to));
    } else if (moved == Base) {
        // The base now lies above its former Top, so the whole group is dissolved.
        editor.ungroup(from, to + 1);
    }
}

} // namespace

namespace ClipGroups {

ClipChanges clip(ClipRoles roles, int index)
{
    RoleEditor editor(std::move(roles));
    const int below = index - 1;
    // A lower layer that is Base or Middle matches no branch: the layer above is clipped already,
    // and the list comes back empty.
    const LayerInfo::ClipMaskType lower = editor.type(below);
    const LayerInfo::ClipMaskType upper = editor.type(index);
    if (lower == None && upper == None) {
        editor.set(below, Base, editor.unusedGroup());
        editor.set(index, Top, editor.group(below));
    } else if (lower == None && upper == Base) {
        editor.set(below, Base, editor.group(index));
        editor.setType(index, Middle);
    } else if (lower == Top && upper == None) {
        editor.setType(below, Middle);
        editor.set(index, Top, editor.group(below));
    } else if (lower == Top && upper == Base) {
        joinGroupBelow(editor, index);
    }
    return editor.takeChanges();
}

ClipChanges release(ClipRoles roles, int index)
{
    RoleEditor editor(std::move(roles));
    editor.ungroupRun(index, editor.group(index));
    // Released at 2, Base, Middle, Middle, Top keeps a Base and a Top; released at 1, the base
    // would be left alone and is ungrouped too.
    editor.closeGroupAt(index - 1);
    return editor.takeChanges();
}

ClipChanges afterCopy(ClipRoles roles, int sourceIndex, int version)
{
    RoleEditor editor(std::move(roles));
    const int copyIndex = sourceIndex + 1;
    const LayerInfo::ClipMaskType source = editor.type(sourceIndex);
    if (source == Top) {
        editor.setType(sourceIndex, Middle);
        if (version >= 1)
            editor.setType(copyIndex, Top);
    } else if (source != None && version >= 1) {
        editor.setType(copyIndex, Middle);
    } else if (source != None) {
        editor.setType(copyIndex, Top);
        // For a copied base the run starts at the base itself, so the whole group goes; for a
        // Middle, only the layers above the copy go.
        editor.ungroupRun(source == Base ? sourceIndex : copyIndex + 1, editor.group(sourceIndex));
    }
    return editor.takeChanges();
}

ClipChanges forRemoval(ClipRoles roles, int index)
{
    RoleEditor editor(std::move(roles));
    // A Middle can go without any change to the others.
    if (editor.type(index) == Top)
        editor.closeGroupAt(index - 1);
    else if (editor.type(index) == Base)
        editor.ungroupRun(index + 1, editor.group(index));
    return editor.takeChanges();
}

ClipChanges afterMove(ClipRoles roles, int from, int to)
{
    RoleEditor editor(std::move(roles));
    // The check for None is needed because two ungrouped layers share group 0.
    if (editor.type(to) != None && editor.group(to - 1) == editor.group(to))
        moveWithinGroup(editor, from, to);
    else
        moveOutOfGroup(editor, from, to);
    return editor.takeChanges();
}

} // namespace ClipGroups
