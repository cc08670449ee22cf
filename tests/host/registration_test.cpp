// Registration of the module in the registry store, creation by ProgID, and what is left
// after unregistering.
#include "automation/module_server.h"
#include "automation/registry_store.h"
#include "host/host_fixture.h"
#include "platform/module_loader.h"

namespace kolvane {
namespace {

// A missing value turns into a visible marker, so a comparison fails with a readable message
// instead of following a null pointer.
std::u16string TextOf(const Variant* value) { return value ? value->textValue() : u"<missing>"; }

using Registration = HostTest;

TEST_F(Registration, TwiceSucceedsAndWritesTheControlsEntries) {
  ASSERT_EQ(RegisterServer(ModulePath), SOk);  // the second time (the first is in SetUp)
  RegistryStore store;
  // The store is read from its file after RegisterServer has returned, so the checks see what was
  // really saved.
  ASSERT_TRUE(store.Load(RegistryLocation()));

  // An empty value name addresses the default value of a key.
  const Variant* clsidValue = store.GetValue(std::string(ProgId) + "\\CLSID", "");
  ASSERT_NE(clsidValue, nullptr);
  EXPECT_EQ(TextOf(store.GetValue(ProgId, "")), u"Kolvane Control");
  const std::u16string clsid16 = clsidValue->textValue();
  // Copying character by character is enough here, because the text form of a class identifier is
  // plain ASCII.
  const std::string clsid(clsid16.begin(), clsid16.end());
  Guid parsed;
  ASSERT_TRUE(GuidFromString(clsid, &parsed));

  const std::string key = "CLSID\\" + clsid;
  EXPECT_EQ(TextOf(store.GetValue(key, "")), u"Kolvane Control");
  EXPECT_EQ(TextOf(store.GetValue(key + "\\ProgID", "")), u"KOLVANE.KolvaneCtrl.1");
  // Only the end of the path is compared, as the build folder differs between machines.
  const std::u16string server = TextOf(store.GetValue(key + "\\InprocServer32", ""));
  EXPECT_TRUE(server.ends_with(u"/kolvane.so")) << std::string(server.begin(), server.end());
  EXPECT_EQ(TextOf(store.GetValue(key + "\\InprocServer32", "ThreadingModel")), u"Apartment");
  // The bitmap entry has to name the same module file as the server entry, followed by the
  // resource number.
  EXPECT_EQ(TextOf(store.GetValue(key + "\\ToolboxBitmap32", "")), server + u", 1");
  EXPECT_EQ(TextOf(store.GetValue(key + "\\MiscStatus\\1", "")), u"132497");
  EXPECT_TRUE(store.KeyExists(key + "\\Control"));
  EXPECT_FALSE(store.KeyExists(key + "\\Insertable"));
  EXPECT_EQ(TextOf(store.GetValue(key + "\\Version", "")), u"1.0");

  const std::u16string libid16 = TextOf(store.GetValue(key + "\\TypeLib", ""));
  const std::string libid(libid16.begin(), libid16.end());
  EXPECT_EQ(TextOf(store.GetValue("TypeLib\\" + libid + "\\1.0", "")),
            u"Kolvane ActiveX Control module");
  EXPECT_EQ(TextOf(store.GetValue("TypeLib\\" + libid + "\\1.0\\FLAGS", "")), u"2");

  // Keys are found whatever the case of the path.
  EXPECT_TRUE(store.KeyExists("kolvane.kolvanectrl.1\\clsid"));
}

TEST_F(Registration, UnregisteringRemovesTheEntriesAndCreationFails) {
  // The class and library identifiers are read before unregistering, since the entries that hold
  // them are gone afterwards.
  RegistryStore before;
  ASSERT_TRUE(before.Load(RegistryLocation()));
  const std::u16string clsid16 = TextOf(before.GetValue(std::string(ProgId) + "\\CLSID", ""));
  const std::string clsid(clsid16.begin(), clsid16.end());
  const std::u16string libid16 = TextOf(before.GetValue("CLSID\\" + clsid + "\\TypeLib", ""));
  const std::string libid(libid16.begin(), libid16.end());

  ASSERT_EQ(UnregisterServer(ModulePath), SOk);
  // A new store is loaded because the one above still holds the entries as they were.
  RegistryStore after;
  ASSERT_TRUE(after.Load(RegistryLocation()));
  EXPECT_FALSE(after.KeyExists(ProgId));
  EXPECT_FALSE(after.KeyExists("CLSID\\" + clsid));
  EXPECT_FALSE(after.KeyExists("TypeLib\\" + libid));

  std::shared_ptr<Dispatch> object;
  EXPECT_EQ(CreateObject(ProgId, &object), ClassNotRegistered);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CreateObject(clsid, &object), ClassNotRegistered);  // by class identifier too
  EXPECT_EQ(UnregisterServer(ModulePath), SOk);                 // nothing left to remove
}

TEST_F(Registration, CreationFailuresAreReportedNotCrashed) {
  std::shared_ptr<Dispatch> object;
  EXPECT_EQ(CreateObject("KOLVANE.NoSuchThing.1", &object), ClassNotRegistered);
  // A module file that cannot be found is reported as such, before anything could be registered
  // from it.
  EXPECT_EQ(RegisterServer(folder.File("missing.so")), EModuleNotFound);

  // A class whose module file is gone.
  RegistryStore store;
  ASSERT_TRUE(store.Load(RegistryLocation()));
  const std::u16string clsid16 = TextOf(store.GetValue(std::string(ProgId) + "\\CLSID", ""));
  // Only the server path is changed. The ProgID still leads to the class, so creation gets as far
  // as loading the module and fails there, with a different code from the unknown ProgID above.
  store.SetValue("CLSID\\" + std::string(clsid16.begin(), clsid16.end()) + "\\InprocServer32", "",
                 Variant(u"/nonexistent/kolvane.so"));
  // CreateObject works from the saved store, so the change has no effect until it is written.
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(CreateObject(ProgId, &object), EModuleNotFound);

  // A store that is not one.
  testing::WriteFileBytes(RegistryLocation(), "[broken\n");
  // A store that cannot be parsed is treated like one without the class, so the caller sees an
  // ordinary creation failure.
  EXPECT_EQ(CreateObject(ProgId, &object), ClassNotRegistered);
}

TEST_F(Registration, AStoreThatCannotBeWrittenFailsTheTypeLibraryStep) {
  // SetUp has already registered the module in the usual store. Moving to a path whose folder does
  // not exist gives a store that can be neither read nor written.
  SetRegistryLocation(folder.File("no-such-folder/registry"));
  EXPECT_EQ(RegisterServer(ModulePath), SelfRegTypeLibError);
  EXPECT_EQ(UnregisterServer(ModulePath), SelfRegTypeLibError);
  std::shared_ptr<Dispatch> object;
  EXPECT_EQ(CreateObject(ProgId, &object), ClassNotRegistered);  // nothing was registered
}

TEST_F(Registration, ModuleCanUnloadOnlyWhenNoObjectLives) {
  // Loading the same file that CreateObject uses gives access to the same module instance, and so
  // to the count of objects that NewControl changes.
  void* module = platform::LoadModule(ModulePath, nullptr);
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(
      platform::FindModuleSymbol(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), SOk);
  {
    // The inner block ends the control's life before the last check, which needs the object count
    // back at zero.
    testing::ScriptObject control = NewControl();
    EXPECT_EQ(canUnload(), SFalse);
  }
  EXPECT_EQ(canUnload(), SOk);
  EXPECT_EQ(platform::FindModuleSymbol(module, "ThisModulePath"), nullptr);  // nothing else exported
}

}  // namespace
}  // namespace kolvane
