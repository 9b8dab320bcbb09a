"""Threads reading different files (and one file) at the same time."""

import concurrent.futures
import shutil

import quenzil


def read_all(path):
    with quenzil.open(path) as project:
        tags = [element.tag for _, element in project.iterparse()]
        values = {e.tag: e.text for _, e in project.iterparse() if e.tag == "Drawing"}
        return (project.encryption_level, len(tags), project.read_blob(values["Drawing"]), project.test().ok,
                quenzil.file_version(path))


def test_threads_read_in_parallel(samples, tmp_path):
    files = []
    for index, name in enumerate(["plain.kpf", "level1.kpf", "level2.kpf", "alt-signatures.kpf"] * 4):
        copy = tmp_path / f"{index}-{name}"
        shutil.copy(samples / name, copy)
        files.append(copy)
    expected = [read_all(path) for path in files]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(read_all, files)) == expected
        # One Project shared by all threads.
        with quenzil.open(files[1]) as shared:
            headers = list(pool.map(lambda _: shared.header(), range(16)))
        assert headers == [headers[0]] * 16


def test_closing_while_other_threads_read(samples):
    # Reads under way keep the project alive; later ones raise ValueError, none crashes.
    project = quenzil.open(samples / "level1.kpf")
    expected = project.header()

    def read_until_closed(_):
        results = set()
        for _ in range(200):
            try:
                results.add(project.header() == expected)
            except ValueError:
                results.add("closed")
        return results

    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        running = [pool.submit(read_until_closed, i) for i in range(4)]
        project.close()
        outcomes = set().union(*(future.result() for future in running))
    assert outcomes <= {True, "closed"}
