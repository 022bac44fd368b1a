// The in-memory index of a table: the visible records sorted by the key fields, and a key range
// over the leading key fields. Tables with an index are small (the profile table), so the index is
// built again after every change.
#include "tables/DbfTable.h"
#include "app/Utils.h"
#include <algorithm>
#include <numeric>

void DbfTable::DefineIndex(const QString& name, const QString& fieldList) {
    for (auto& d : indexDefs_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            d.fields = fieldList.split(';', Qt::SkipEmptyParts);
            return;
        }
    indexDefs_.push_back({name, fieldList.split(';', Qt::SkipEmptyParts)});
}

void DbfTable::SetIndex(const QString& nameOrFields) {
    RequireOpen();
    if (state_ != State::Browse) Post();
    const int rec = CurrentRecord();
    keyFields_.clear();
    order_.clear();
    keys_.clear();
    rangeActive_ = false;
    if (!nameOrFields.trimmed().isEmpty()) {
        QStringList names = nameOrFields.split(';', Qt::SkipEmptyParts);
        for (const auto& d : indexDefs_)
            if (d.name.compare(nameOrFields.trimmed(), Qt::CaseInsensitive) == 0) names = d.fields;
        std::vector<int> fields;
        for (const QString& n : names) {
            const int f = FindField(n.trimmed());
            if (f < 0)
                throw TableError(QString("%1: index %2 unknown (no field %3)")
                                     .arg(path_, nameOrFields, n.trimmed()));
            fields.push_back(f);
        }
        keyFields_ = fields;
        RebuildIndex();
        ApplyRange();
    }
    const int p = PositionOfRecord(rec);
    pos_ = p >= 0 ? p : (RecordCount() > 0 ? 0 : -1);
    bof_ = eof_ = RecordCount() == 0;
    emit reset();
}

QStringList DbfTable::IndexFields() const {
    QStringList names;
    for (int f : keyFields_)
        names << fields_[size_t(f)].name;
    return names;
}

DbfTable::Key DbfTable::KeyOfRecord(int record) const {
    Key key;
    for (int f : keyFields_) {
        KeyPart part;
        if (Field(f).IsNumeric() || Field(f).kind == 'L')
            part.number = DoubleAt(record, f);
        else
            part.text = TextAt(record, f).trimmed();
        key.push_back(part);
    }
    return key;
}

DbfTable::Key DbfTable::KeyOfTexts(const QStringList& texts) const {
    Key key;
    for (int i = 0; i < texts.size() && size_t(i) < keyFields_.size(); ++i) {
        KeyPart part;
        if (Field(keyFields_[size_t(i)]).IsNumeric())
            part.number = ReadNumber(texts[i]);
        else
            part.text = texts[i].trimmed();
        key.push_back(part);
    }
    return key;
}

int DbfTable::CompareKeys(const Key& a, const Key& b, size_t parts) const {
    for (size_t i = 0; i < parts && i < a.size() && i < b.size(); ++i) {
        const DbfField& f = Field(keyFields_[i]);
        int c;
        if (f.IsNumeric() || f.kind == 'L')
            c = a[i].number < b[i].number ? -1 : a[i].number > b[i].number ? 1 : 0;
        else
            c = a[i].text.compare(b[i].text, Qt::CaseInsensitive);
        if (c != 0) return c;
    }
    return 0;
}

void DbfTable::RebuildIndex() {
    std::vector<std::pair<Key, int>> entries;
    const int live = records_ - int(deleted_.size());
    entries.reserve(size_t(live));
    auto del = deleted_.begin();
    for (int r = 0; r < records_; ++r) {
        while (del != deleted_.end() && *del < r)
            ++del;
        if (del != deleted_.end() && *del == r) continue;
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
}

void DbfTable::ApplyRange() {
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

void DbfTable::SetRange(const QStringList& low, const QStringList& high) {
    RequireOpen();
    if (keyFields_.empty()) throw TableError(path_ + ": a key range needs an index");
    if (state_ != State::Browse) Post();
    rangeActive_ = true;
    rangeLow_ = low;
    rangeHigh_ = high;
    ApplyRange();
    First();
    emit reset();
}

void DbfTable::CancelRange() {
    RequireOpen();
    if (!rangeActive_) return;
    const int rec = CurrentRecord();
    rangeActive_ = false;
    ApplyRange();
    const int p = PositionOfRecord(rec);
    pos_ = p >= 0 ? p : (RecordCount() > 0 ? 0 : -1);
    bof_ = eof_ = RecordCount() == 0;
    emit reset();
}
