// A page's HTML read into the token text (page/token_text.h) that the browser component's page
// script (kBodyTokenScript) writes for document.body's children (token_encoding.h makes its
// body text of it), without a browser: for the stand-in browser and for tests that turn saved pages
// into the body mark-up.
//
// It builds the tree the way a browser does for the pages the tests serve (the generated
// pages and the saved ones, checked against Chromium in stand_in_fidelity_test.cpp), not for
// every page: CR LF read as LF; tag and attribute names as a browser reports them (elements
// in capitals, attributes in small letters, the first of a repeated attribute); character
// references decoded; raw text in SCRIPT, STYLE and NOSCRIPT; void elements without
// children; an end tag closes the elements opened after its own, a stray one is dropped; the
// implied parts of tables (TBODY, TR) and the implied ends of P, LI, TR, TD and TH put in; in
// quirks mode (no "<!doctype html>") a TABLE inside a P; a FORM straight in a table part
// left empty; what follows the body's end kept in the body. Misnested formatting elements
// are not re-parented, and nothing is moved out of a table.
#pragma once

#include <QString>

namespace lumetra::testing {

QString BodyTokenText(const QString& html);

}  // namespace lumetra::testing
