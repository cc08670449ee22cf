# The host program drives the registered KOLVANE.OCX through COM.
target_link_libraries(test_com_host PRIVATE ole32 oleaut32 uuid gdi32 version)
