#pragma once

class Project;
class SymbolLibrary;

// Gives every component of the working set whose class is empty or the catch-all "ic" the class
// its library symbol suggests (its own lib id, else the class's default symbol). The BOM entry
// of the old class and value moves to the new key unless that key is taken already.
void normalizeClassesFromSymbols(Project& project, const SymbolLibrary& library);
