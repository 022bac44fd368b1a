#pragma once
// One field of a raw dBASE record (the deletion flag at byte 0, each field at its offset) read
// and written, apart from any table: the table's cursor, its edit buffer and its index use these.
#include "tables/DbfHeader.h"
#include <QByteArray>
#include <QString>

// The field as a number; false when it is empty (blank, or '*' as shapelib writes NULL).
bool ReadFieldNumber(const DbfField& f, const char* raw, double& out);
// The field as text: numbers as their digits, logicals as T or F, texts without trailing blanks.
QString ReadFieldText(const DbfField& f, const char* raw);
// Numbers with the field's decimals and a decimal comma; other kinds as ReadFieldText.
QString FieldDisplayText(const DbfField& f, const char* raw);
bool FieldIsEmpty(const DbfField& f, const char* raw);

// The bytes of an empty field: blanks, zeros for the binary kinds.
QByteArray EmptyFieldBytes(const DbfField& f);
// A number for a number or logical field (f.IsNumeric() or kind L); false when it does not fit
// the field (bytes then hold nothing to store).
bool EncodeFieldNumber(const DbfField& f, double value, QByteArray& bytes);
