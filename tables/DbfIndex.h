#pragma once
// The in-memory index of a table: the visible records sorted by the key fields, and a key range
// over the leading key fields. Tables with an index are small (the profile table), so the index is
// built again after every change of the rows. The table owns one and moves its cursor over it.
#include <QString>
#include <QStringList>
#include <vector>

class DbfTable;

class DbfIndex {
public:
    explicit DbfIndex(const DbfTable& table) : table_(&table) {}

    // An index chosen by name must be defined first (the profile table "Profile.ADT" has
    // "PRIMARY" = "Profil;Messwert" defined by default); a field list "A;B" works directly.
    void Define(const QString& name, const QString& fieldList);
    static void DefineStandard(const QString& fileName, const QString& name,
                               const QString& fieldList);
    void DefineStandardFor(const QString& path); // the standard indexes of the file's name

    // The key fields of a defined index's name or of a field list; throws TableError for a field
    // the table lacks.
    std::vector<int> FieldsOf(const QString& nameOrFields) const;
    // Key fields to sort by; none: physical order. The range is given up.
    void Select(std::vector<int> keyFields);
    bool Active() const { return !keyFields_.empty(); }
    QStringList FieldNames() const;
    void Clear() { Select({}); } // the definitions stay

    // Sorts the visible records again (those of 0..records not in `deleted`, which is sorted) and
    // applies the range.
    void Rebuild(int records, const std::vector<int>& deleted);

    // Rows whose leading key fields lie between low and high (both inclusive, as many fields as
    // given).
    void SetRange(const QStringList& low, const QStringList& high);
    void CancelRange();
    bool RangeActive() const { return rangeActive_; }

    // The records inside the range, in key order.
    int Count() const { return rangeTo_ - rangeFrom_; }
    int RecordAt(int position) const { return order_[size_t(rangeFrom_ + position)]; }
    int PositionOf(int record) const; // -1 when not inside the range

private:
    struct KeyPart {
        double number = 0;
        QString text;
    };
    using Key = std::vector<KeyPart>;
    Key KeyOfRecord(int record) const;
    Key KeyOfTexts(const QStringList& texts) const;
    int CompareKeys(const Key& a, const Key& b, size_t parts) const;
    void ApplyRange();

    const DbfTable* table_;
    struct Definition {
        QString name;
        QStringList fields;
    };
    std::vector<Definition> definitions_;
    std::vector<int> keyFields_; // empty: no index
    std::vector<int> order_;     // visible records in key order
    std::vector<Key> keys_;      // their keys, in the same order
    bool rangeActive_ = false;
    QStringList rangeLow_, rangeHigh_;
    int rangeFrom_ = 0, rangeTo_ = 0; // [from, to) in order_
};
