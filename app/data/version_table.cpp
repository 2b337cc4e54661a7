/*
 * Maps ids to versions by open addressing: a hash picks a slot, the slot holds an index into a
 * dense entry array, and the entry points at its text in a shared buffer. Lookups, inserts and
 * removals all go through _slotOf(), which needs a power-of-two slot count and at least one empty
 * slot to stop at. Removal repairs the probe runs at once instead of leaving markers, and it may
 * renumber entries and move text, so no index or offset may be kept across it.
 */
#include "data/version_table.h"

#include <QHashFunctions>

#include <algorithm>

std::uint32_t VersionTable::_hashOf(QStringView id) const {
    // Seeded like QHash, so ids a server picks cannot be made to collide.
    const std::size_t h = qHash(id, QHashSeed::globalSeed());
    return std::uint32_t(h ^ (h >> 32));
}

std::size_t VersionTable::_slotOf(QStringView id, std::uint32_t hash) const {
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t at = _slots[i];
        if (at == emptySlot)
            return i;
        const Entry &e = _entries[at];
        // The text is read only when all 32 hash bits match.
        if (e.hash == hash && _idOf(e) == id)
            return i;
    }
}

std::optional<int> VersionTable::find(QStringView id) const {
    // Before the first insert there are no slots for _slotOf() to probe.
    if (_entries.empty())
        return std::nullopt;
    const std::uint32_t at = _slots[_slotOf(id, _hashOf(id))];
    if (at == emptySlot)
        return std::nullopt;
    return _entries[at].version;
}

// Growth comes before the lookup, because _rehash() would make a slot found earlier stale. 16
// slots hold 12 entries; the next call gives 13 * 4 = 52 > 48 and doubles them, even if it only
// updates a version.
void VersionTable::insert(QStringView id, int version) {
    // At most three quarters full, so probes stay short.
    if ((_entries.size() + 1) * 4 > _slots.size() * 3)
        _rehash(std::max<std::size_t>(16, _slots.size() * 2));
    const std::uint32_t hash = _hashOf(id);
    const std::size_t slot = _slotOf(id, hash);
    if (_slots[slot] != emptySlot) {
        _entries[_slots[slot]].version = version;
        return;
    }
    const auto offset = std::uint32_t(_chars.size());
    _chars.insert(_chars.end(), id.utf16(), id.utf16() + id.size());
    _slots[slot] = std::uint32_t(_entries.size());
    _entries.push_back(Entry{offset, std::uint32_t(id.size()), hash, version});
}

bool VersionTable::remove(QStringView id) {
    if (_entries.empty())
        return false;
    std::size_t hole = _slotOf(id, _hashOf(id));
    const std::uint32_t removed = _slots[hole];
    if (removed == emptySlot)
        return false;

    // Close the gap: a later entry of the same run moves back into the hole
    // unless its home slot lies after the hole, where a lookup still finds it.
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t next = (hole + 1) & mask; _slots[next] != emptySlot; next = (next + 1) & mask) {
        const std::size_t home = _entries[_slots[next]].hash & mask;
        // The second form covers a run that wraps past the end. With hole 3 and next 5, home 3
        // moves but home 4 stays; with hole 15 and next 1, home 15 moves but home 0 stays.
        const bool homeInGap = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (homeInGap) {
            _slots[hole] = _slots[next];
            hole = next;
        }
    }
    _slots[hole] = emptySlot;

    // The last entry takes the removed one's place.
    _removedChars += _entries[removed].length;
    const auto last = std::uint32_t(_entries.size() - 1);
    if (removed != last) {
        const Entry moved = _entries[last];
        // Must precede pop_back(): the lookup compares text through the slot that still names the
        // last entry.
        _slots[_slotOf(_idOf(moved), moved.hash)] = removed;
        _entries[removed] = moved;
    }
    _entries.pop_back();

    // 1025 removed of 2000 characters compacts, since 2050 > 2000; 1025 of 2050 does not yet.
    if (_removedChars > 1024 && _removedChars * 2 > _chars.size())
        _compact();
    return true;
}

void VersionTable::_rehash(std::size_t slotCount) {
    _slots.assign(slotCount, emptySlot);
    const std::size_t mask = slotCount - 1;
    // Entries hold distinct ids, so the stored hashes suffice and no text is compared.
    for (std::uint32_t n = 0; n < _entries.size(); ++n) {
        std::size_t i = _entries[n].hash & mask;
        while (_slots[i] != emptySlot)
            i = (i + 1) & mask;
        _slots[i] = n;
    }
}

void VersionTable::_compact() {
    std::vector<char16_t> chars;
    chars.reserve(_chars.size() - _removedChars);
    // Only offsets change; slots refer to entries by index and stay right.
    for (Entry &e : _entries) {
        const auto offset = std::uint32_t(chars.size());
        chars.insert(chars.end(), _chars.begin() + e.offset, _chars.begin() + e.offset + e.length);
        e.offset = offset;
    }
    _chars = std::move(chars);
    _removedChars = 0;
}
