/*
 * Keeps named key definitions per table, plus a program-wide list of standard definitions chosen
 * by file name, and sorts the table's visible records by the selected key fields. FieldsOf turns a
 * defined name or a field list into field numbers, and Select installs them while dropping the old
 * order and range. Rebuild then reads every visible record's key, stable-sorts them and keeps
 * order_ and keys_ side by side. ApplyRange narrows [rangeFrom_, rangeTo_) by binary search over
 * keys_. Count, RecordAt and PositionOf only mean something after a Rebuild that follows the last
 * Select.
 */
#include "tables/DbfIndex.h"
#include "app/Utils.h"
#include "tables/DbfTable.h"
#include <QFileInfo>
#include <algorithm>

namespace {

struct StandardIndex {
    QString file, name, fields;
};
// A function-local static shared by every DbfIndex, so DefineStandard from anywhere affects all
// tables opened afterwards. Entries are only appended, never removed or deduplicated.
std::vector<StandardIndex>& StandardIndexes() {
    static std::vector<StandardIndex> list{{"Profile.ADT", "PRIMARY", "Profil;Messwert"}};
    return list;
}

} // namespace

// Names match case-insensitively, so redefining replaces the field list in place instead of adding
// a second entry; empty parts are dropped, so "A;;B" gives A and B.
void DbfIndex::Define(const QString& name, const QString& fieldList) {
    for (auto& d : definitions_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            d.fields = fieldList.split(';', Qt::SkipEmptyParts);
            return;
        }
    definitions_.push_back({name, fieldList.split(';', Qt::SkipEmptyParts)});
}

void DbfIndex::DefineStandard(const QString& fileName, const QString& name,
                              const QString& fieldList) {
    StandardIndexes().push_back({fileName, name, fieldList});
}

// Only the file-name part of the path is compared, case-insensitively, and every matching standard
// entry is defined.
void DbfIndex::DefineStandardFor(const QString& path) {
    for (const auto& s : StandardIndexes())
        if (QFileInfo(path).fileName().compare(s.file, Qt::CaseInsensitive) == 0)
            Define(s.name, s.fields);
}

// The text is first split as a field list; if it also equals a defined name, that definition's
// fields win. One unknown field throws, so no partial list is returned.
std::vector<int> DbfIndex::FieldsOf(const QString& nameOrFields) const {
    QStringList names = nameOrFields.split(';', Qt::SkipEmptyParts);
    for (const auto& d : definitions_)
        if (d.name.compare(nameOrFields.trimmed(), Qt::CaseInsensitive) == 0) names = d.fields;
    std::vector<int> fields;
    for (const QString& n : names) {
        const int f = table_->FindField(n.trimmed());
        if (f < 0)
            throw TableError(QString("%1: index %2 unknown (no field %3)")
                                 .arg(table_->FilePath(), nameOrFields, n.trimmed()));
        fields.push_back(f);
    }
    return fields;
}

// Emptying order_ makes Count zero until the next Rebuild; the range bounds stay stored but
// inactive.
void DbfIndex::Select(std::vector<int> keyFields) {
    keyFields_ = std::move(keyFields);
    order_.clear();
    keys_.clear();
    rangeActive_ = false;
    rangeFrom_ = rangeTo_ = 0;
}

QStringList DbfIndex::FieldNames() const {
    QStringList names;
    for (int f : keyFields_)
        names << table_->Field(f).name;
    return names;
}

// Numeric and logical fields become doubles; others become trimmed text, so padding does not
// change the order.
DbfIndex::Key DbfIndex::KeyOfRecord(int record) const {
    Key key;
    for (int f : keyFields_) {
        KeyPart part;
        if (table_->Field(f).IsNumeric() || table_->Field(f).kind == 'L')
            part.number = table_->DoubleAt(record, f);
        else
            part.text = table_->TextAt(record, f).trimmed();
        key.push_back(part);
    }
    return key;
}

// Builds a possibly shorter key from the given texts, ignoring texts beyond the key fields; a
// shorter key acts as a prefix when comparing.
DbfIndex::Key DbfIndex::KeyOfTexts(const QStringList& texts) const {
    Key key;
    for (int i = 0; i < texts.size() && size_t(i) < keyFields_.size(); ++i) {
        KeyPart part;
        if (table_->Field(keyFields_[size_t(i)]).IsNumeric())
            part.number = ReadNumber(texts[i]);
        else
            part.text = texts[i].trimmed();
        key.push_back(part);
    }
    return key;
}

// Stops at the shorter key, so an equal prefix compares as 0: a key with the part "A" equals
// "A",5. ApplyRange relies on this for prefix bounds.
int DbfIndex::CompareKeys(const Key& a, const Key& b, size_t parts) const {
    for (size_t i = 0; i < parts && i < a.size() && i < b.size(); ++i) {
        const DbfField& f = table_->Field(keyFields_[i]);
        int c;
        if (f.IsNumeric() || f.kind == 'L')
            c = a[i].number < b[i].number ? -1 : a[i].number > b[i].number ? 1 : 0;
        else
            c = a[i].text.compare(b[i].text, Qt::CaseInsensitive);
        if (c != 0) return c;
    }
    return 0;
}

// `deleted` must be ascending; it is walked in step with r. Example: 5 records, deleted {1,3} give
// entries 0, 2, 4. The stable sort keeps equal keys in record order.
void DbfIndex::Rebuild(int records, const std::vector<int>& deleted) {
    std::vector<std::pair<Key, int>> entries;
    entries.reserve(size_t(records - int(deleted.size())));
    auto del = deleted.begin();
    for (int r = 0; r < records; ++r) {
        while (del != deleted.end() && *del < r)
            ++del;
        if (del != deleted.end() && *del == r) continue;
        entries.emplace_back(KeyOfRecord(r), r);
    }
    const size_t parts = keyFields_.size();
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& x, const auto& y) {
        return CompareKeys(x.first, y.first, parts) < 0;
    });
    order_.clear();
    keys_.clear();
    for (auto& e : entries) {
        order_.push_back(e.second);
        keys_.push_back(std::move(e.first));
    }
    ApplyRange();
}

// lower_bound finds the first key not below low, upper_bound the first above high, both compared
// on the bound's own parts, so both ends are inclusive. Example: keys A,B,B,C with low and high
// "B" give from 1, to 3. std::max turns low above high into an empty range.
void DbfIndex::ApplyRange() {
    rangeFrom_ = 0;
    rangeTo_ = int(order_.size());
    if (!rangeActive_) return;
    const Key low = KeyOfTexts(rangeLow_), high = KeyOfTexts(rangeHigh_);
    auto from = std::lower_bound(keys_.begin(), keys_.end(), low, [&](const Key& k, const Key& v) {
        return CompareKeys(k, v, v.size()) < 0;
    });
    auto to = std::upper_bound(keys_.begin(), keys_.end(), high, [&](const Key& v, const Key& k) {
        return CompareKeys(v, k, v.size()) < 0;
    });
    rangeFrom_ = int(from - keys_.begin());
    rangeTo_ = std::max(rangeFrom_, int(to - keys_.begin()));
}

void DbfIndex::SetRange(const QStringList& low, const QStringList& high) {
    rangeActive_ = true;
    rangeLow_ = low;
    rangeHigh_ = high;
    ApplyRange();
}

void DbfIndex::CancelRange() {
    rangeActive_ = false;
    ApplyRange();
}

// A linear scan of the range only; the result is relative to rangeFrom_.
int DbfIndex::PositionOf(int record) const {
    for (int i = rangeFrom_; i < rangeTo_; ++i)
        if (order_[size_t(i)] == record) return i - rangeFrom_;
    return -1;
}
