#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// A version number for each of tens of thousands of post ids. The ids share
// one buffer and the slots one array, so the table is a few large blocks
// however many posts the cache holds, not two small allocations a post that
// stay scattered through the heap a sync has churned, holding its freed
// pages resident.
class VersionTable {
public:
    std::optional<int> find(QStringView id) const;
    int value(const QString &id, int fallback = 0) const { return find(id).value_or(fallback); }
    bool contains(const QString &id) const { return find(id).has_value(); }
    qsizetype size() const { return qsizetype(_entries.size()); }

    void insert(QStringView id, int version);
    // False when the id was not there.
    bool remove(QStringView id);

private:
    struct Entry {
        std::uint32_t offset;  // into _chars
        std::uint32_t length;
        std::uint32_t hash;
        int version;
    };
    static constexpr std::uint32_t emptySlot = 0xffffffffu;

    QStringView _idOf(const Entry &e) const { return QStringView(_chars.data() + e.offset, qsizetype(e.length)); }
    std::uint32_t _hashOf(QStringView id) const;
    // The slot holding `id`, or the empty slot where it would go.
    std::size_t _slotOf(QStringView id, std::uint32_t hash) const;
    void _rehash(std::size_t slotCount);
    void _compact();

    std::vector<char16_t> _chars;  // every id's text, one after another
    std::vector<Entry> _entries;
    std::vector<std::uint32_t> _slots;  // an index into _entries, or emptySlot; linear probing
    std::size_t _removedChars = 0;      // text of removed ids still in _chars
};
