// The registry store: the keys and values that registered classes leave for hosts, kept in
// one text file. Key paths are relative to the classes root ("CLSID\{...}\InprocServer32"),
// separated by backslashes and compared without regard to ASCII case; each key holds named
// values ("" is the key's default value). The file form:
//
//   [KOLVANE.KolvaneCtrl.1\CLSID]
//   @ = text "{...}"
//   ThreadingModel = text "Apartment"
//
// The file is replaced as a whole (through a private sibling and a rename), so a reader
// never sees half a store.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kolvane/variant.h"

namespace kolvane {

class RegistryStore {
 public:
  // Reads the store at `path`; a missing file is an empty store. false when the file cannot
  // be read or is malformed.
  bool Load(const std::string& path);
  // Writes the store back to the path it was loaded from (its folder must exist). false on
  // failure, with the file as it was.
  bool Save() const;

  // Creates the key (and its parents) when missing.
  void CreateKey(std::string_view key);
  void SetValue(std::string_view key, std::string_view name, Variant value);
  // nullptr when the key or the value is missing.
  const Variant* GetValue(std::string_view key, std::string_view name) const;
  bool KeyExists(std::string_view key) const;
  // Removes the key with all its subkeys and values; false when it did not exist.
  bool DeleteTree(std::string_view key);

 private:
  struct Key {
    std::string path;  // as first written
    std::vector<std::pair<std::string, Variant>> values;
  };
  static std::string Folded(std::string_view key);
  std::map<std::string, Key> keys_;  // by case-folded path
  std::string path_;
};

}  // namespace kolvane
