#pragma once
// The --port option of the live commands: "COMn" as the port map knows it, or a device path that
// no COM number leads to (it gets a number for this run in a private copy of the program folder).
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The COM number, or 0 with `error` set (`usage` true when the option itself is malformed).
int ResolvePortOption(const QString& option, std::unique_ptr<QTemporaryDir>& home, QString& error,
                      bool& usage);
