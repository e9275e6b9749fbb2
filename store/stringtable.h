// The program's string table: every caption and message by its number.
//
// The table is data (res/strings.tsv, compiled into the program); S(n) is the
// one accessor. A number the table lacks reads as "" so a gap shows as a blank
// caption rather than a crash; tests check the numbers the program uses.
#pragma once

#include <QString>

namespace castrel {

QString S(int number);
bool hasString(int number);

// The fixed six-letter key with which the table's enciphered entries
// (1007, 1010) are turned into text by DecipherText.
QString stringTableKey();
// S(number) deciphered with the table key.
QString decipheredString(int number);

} // namespace castrel
