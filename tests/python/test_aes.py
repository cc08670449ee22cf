"""EncryptionMethod from Python: AES entries that 7zz tests with the password (Python's zipfile
cannot decrypt AES, so it only lists them), the three refusals as their own errors, and the
traditional cipher as the default."""

import shutil
import subprocess
import zipfile

import pytest

import kolvane
from test_errors import add_from_memory, raises


def seven_zip_tests(path, password):
    return subprocess.run(["7zz", "t", f"-p{password}", path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


@pytest.mark.parametrize("method", [1, 2, 3])
def test_aes_entries_pass_7zz_and_refuse_wrong_passwords(folder, method):
    data = b"".join(b"line %d\n" % n for n in range(5000))
    path = folder + "aes.zip"
    z = kolvane.Control()
    assert z.EncryptionMethod == 0
    z.EncryptionMethod = method
    z.Password = "s3cret"
    assert z.CreateZip(path, "") == 0
    assert add_from_memory(z, "data.txt", data) == 0
    z.Close()

    with zipfile.ZipFile(path) as archive:
        (info,) = archive.infolist()
        assert info.compress_type == 99 and info.flag_bits & 1
    if shutil.which("7zz"):
        assert seven_zip_tests(path, "s3cret")
        assert not seven_zip_tests(path, "wrong")

    assert z.OpenZip(path) == 0
    assert z.TestFile("data.txt") == 0
    z.Password = "wrong"
    raises(32001, "Wrong password!", lambda: z.TestFile("data.txt"))
    z.Password = ""
    raises(32002, "No password!", lambda: z.TestFile("data.txt"))
    z.Close()
    if not shutil.which("7zz"):
        pytest.skip("7zz not installed: read back by the control alone")


def test_an_encryption_method_out_of_range_is_refused_and_kept(folder):
    z = kolvane.Control()
    z.EncryptionMethod = 3
    with pytest.raises(kolvane.AutomationError) as caught:
        z.EncryptionMethod = 9
    assert caught.value.number == 380
    assert z.EncryptionMethod == 3
