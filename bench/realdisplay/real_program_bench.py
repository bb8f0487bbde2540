#!/usr/bin/python3
# The real program as a user meets it, measured: the built app on a private X display (xcb, with
# the desktop accessibility bus, as tests/realdisplay runs it) over a realistic library
# (bench/library), driven by real clicks and keys on controls found by the names a screen reader
# hears. The first start meets the library as new to the app, its upkeep running behind the
# actions as a user would meet it: the window, the first article (the web engine's own start
# among it), another article, 完成阅读 (with the sheet it opens the first time), 下一篇, 最近移除,
# 阅读统计, the highlight library, the global search typed into, the library tabs, sorting by
# time and by recommendation, scrolling the list, typing in its search field, and quitting. A
# second start is then left alone.
#
# For each action: <action>_max_stall_ms, the longest the interface thread took to answer a probe
# that asks the window for its size every 5 ms over the accessibility bus (from another process,
# as an outside observer; target 16, the web engine's first start excepted), and <action>_ms, the
# time until what it opens shows (as fine as a look over the accessible tree, some tens of ms).
# After the actions: rss_MB and rss_anon_MB of the app's own process (target 300 at 10 000
# articles), web_engine_rss_MB of the web engine's processes. quit_ms: from Ctrl+Q until the
# process has ended. The second start: idle_cpu_s, the processor time the app spends in the 20 s
# after its window settled, untouched (target 0.5), and idle_rss_MB.
#
#   bench/realdisplay/real_program_bench.py build/bundle/*.app/Contents/MacOS/Larkspan \
#       build/realistic_library/ls_realistic_library [--articles 10000] [--previous-version] [--json FILE]
#
# It runs itself in a network namespace of its own with only loopback (the corpus pages name images
# and icons on internet hosts, which the app must not reach), inside a private D-Bus session with a
# keyring (tests/support/keyring-session); it needs root for the namespace, as try-app does.
#
# --previous-version makes the library as the version before the articles table's rebuild left
# it: update_window_ms is then the time from the start until the update's window shows (target
# 1000), and update_s until the main window replaces it. Prints one line of counters; the machine's
# load is printed with it (os.getloadavg), for the README's figures.
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'realdisplay'))
from real_display_smoke import Accessibility, Desktop, Failure, wait_for  # noqa: E402

PAGE_SIZE = os.sysconf('SC_PAGE_SIZE')
TICKS = os.sysconf('SC_CLK_TCK')

# The outside probe: asks the main window for its extents every 5 ms and prints when each question
# was asked and how long its answer took, in seconds of the monotonic clock.
PROBE = r'''
import sys, time
import pyatspi
frame = None
while frame is None:
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == 'Larkspan':
                for i in range(app.childCount):
                    child = app.getChildAtIndex(i)
                    if child is not None and child.getRoleName() == 'frame' and child.name == sys.argv[1]:
                        frame = child
        except Exception:
            pass
    time.sleep(0.05)
component = frame.queryComponent()
print('ready', flush=True)
while True:
    asked = time.monotonic()
    try:
        component.getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        break
    answered = time.monotonic()
    print(f'{asked:.6f} {answered - asked:.6f}', flush=True)
    time.sleep(max(0.0, asked + 0.005 - time.monotonic()))
'''


class Probe:
    def __init__(self, desktop, title):
        self.answers = []
        self.lock = threading.Lock()
        self.process = subprocess.Popen([sys.executable, '-c', PROBE, title], env=desktop.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        desktop.children.append(self.process)
        if self.process.stdout.readline().strip() != 'ready':
            raise Failure('the probe found no window')
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            asked, took = (float(value) for value in line.split())
            with self.lock:
                self.answers.append((asked, took))

    def longest(self, start, end):
        """The longest answer to a question asked between start and end, in ms; a question still
        unanswered at the end counts for as long as it has waited."""
        time.sleep(0.02)
        with self.lock:
            answers = [took for asked, took in self.answers if start <= asked <= end]
            last = self.answers[-1] if self.answers else (start, 0)
        waiting = max(0.0, time.monotonic() - (last[0] + last[1]) - 0.005)
        return 1000 * max(answers + [min(waiting, end - start)])


def status_megabytes(pid, field):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(field + ':'):
                return int(line.split()[1]) / 1024
    return 0.0


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def descendants(pid):
    found = []
    for path in glob.glob('/proc/[0-9]*/stat'):
        try:
            with open(path) as stat:
                fields = stat.read().rsplit(')', 1)[1].split()
            if int(fields[1]) == pid:
                child = int(path.split('/')[2])
                found += [child] + descendants(child)
        except (OSError, ValueError):
            continue
    return found


class Bench:
    def __init__(self, desktop, a11y):
        self.desktop = desktop
        self.a11y = a11y
        self.counters = {}
        self.probe = None
        self.title = None

    def nodes(self):
        return [node for _, node in self.a11y._nodes()]

    def named(self, prefix, role=None):
        for node in self.nodes():
            try:
                if node.name.startswith(prefix) and (role is None or node.getRoleName() == role):
                    return node
            except Exception:
                continue
        return None

    def rows(self):
        found = []
        for node in self.nodes():
            try:
                if node.getRoleName() == 'list item' and node.name:
                    found.append(node)
            except Exception:
                continue
        return found

    def click(self, node):
        self.desktop.xdotool('mousemove', *self.a11y.centre(node), 'click', '1')

    def key(self, keys):
        window = self.desktop.mapped_windows(self.title)
        if window:
            self.desktop.xdotool('windowfocus', window[0])
        self.desktop.xdotool('key', '--clearmodifiers', keys)

    def measure(self, name, act, shown, settle=0.0):
        start = time.monotonic()
        act()
        wait_for(name, shown)
        took = time.monotonic() - start
        if settle:
            time.sleep(settle)
        self.counters[name + '_ms'] = round(1000 * took)
        self.counters[name + '_max_stall_ms'] = round(self.probe.longest(start, time.monotonic()), 1)
        print(f'{name}: {self.counters[name + "_ms"]} ms, longest stall {self.counters[name + "_max_stall_ms"]} ms',
              flush=True)

    def start(self, timeout=600):
        started = time.monotonic()
        self.desktop.start_program()
        frames = wait_for('the main window', self.a11y.frames, timeout=timeout)
        self.title = frames[0]
        return started

    def first_start(self, previous_version):
        started = time.monotonic()
        self.desktop.start_program()
        if previous_version:
            heading = wait_for('the update window', lambda: self.a11y.find('正在更新资料库'), interval=0.05)
            self.counters['update_window_ms'] = round(1000 * (time.monotonic() - started))
            wait_for('the updated library', lambda: not self.a11y.find('正在更新资料库'), timeout=1200, interval=0.5)
            self.counters['update_s'] = round(time.monotonic() - started, 1)
            del heading
        frames = wait_for('the main window', self.a11y.frames, timeout=600)
        self.title = frames[0]
        self.probe = Probe(self.desktop, self.title)
        wait_for('the library', lambda: self.a11y.find('收件箱') or self.a11y.find('欢迎使用栖铃', 'dialog'))
        self.counters['window_ms'] = round(1000 * (time.monotonic() - started))
        if self.a11y.find('欢迎使用栖铃', 'dialog'):
            self.a11y.click('跳过引导')
            wait_for('the tour to close', lambda: not self.a11y.find('欢迎使用栖铃', 'dialog'))
        # A library whose highly recommended rows fill the list shows its folded group only at the
        # list's end, out of sight; one with fewer rows than that shows the group to open.
        wait_for('rows or the low-recommendation group', lambda: len(self.rows()) >= 3 or self.named('低推荐度'))
        if len(self.rows()) < 3:
            self.click(wait_for('the low-recommendation group', lambda: self.named('低推荐度')))
            wait_for('rows', lambda: len(self.rows()) >= 3)
        self.actions()

    def actions(self):
        pid = self.desktop.app.pid
        rows = self.rows()
        source = lambda: self.named('原文：', 'link')  # noqa: E731
        self.measure('first_article', lambda: self.click(rows[0]), lambda: self.a11y.find('完成阅读'), settle=1.0)
        # Another page of the corpus than the first row's (copies of one page end in "（n）"), where
        # the list shows one: its source then differs. Else the next row, its stall alone told.
        page = lambda row: row.name.rsplit('（', 1)[0]  # noqa: E731
        first = source().name if source() else ''
        other = next((row for row in self.rows() if page(row) != page(rows[0])), None)
        if other is not None:
            self.measure('article', lambda: self.click(other),
                         lambda: source() is not None and source().name != first, settle=1.0)
        else:
            self.measure('article', lambda: self.click(self.rows()[1]), lambda: True, settle=1.5)
            self.counters.pop('article_ms')
        self.measure('complete', lambda: self.a11y.click('完成阅读'), lambda: self.a11y.find('下一篇'), settle=1.0)
        # The sheet the first completion opens, if it did: closed as a user would.
        for _ in range(3):
            if self.a11y.find_role('dialog') is None:
                break
            self.key('Escape')
            time.sleep(0.5)
        next_button = self.a11y.find('下一篇')
        if next_button is not None:
            self.measure('next_article', lambda: self.click(next_button), lambda: self.a11y.find('完成阅读'), settle=1.0)
        for name, dialog in (('recently_removed', '最近移除'), ('reading_stats', '阅读统计')):
            self.measure(name, lambda dialog=dialog: (self.a11y.click('更多阅读动作'), self.a11y.click(dialog)),
                         lambda dialog=dialog: self.a11y.find(dialog, 'dialog'), settle=1.0)
            self.key('Escape')
            wait_for('the sheet to close', lambda dialog=dialog: not self.a11y.find(dialog, 'dialog'))
        self.measure('highlight_library', lambda: self.a11y.click('摘抄库'), lambda: self.a11y.find('摘抄库', 'dialog'),
                     settle=1.0)
        self.key('Escape')
        wait_for('the highlight library to close', lambda: not self.a11y.find('摘抄库', 'dialog'))
        self.measure('global_search', lambda: self.key('ctrl+k'), lambda: self.a11y.find('全局搜索', 'dialog'))
        self.measure('global_search_typing', lambda: self.desktop.xdotool('type', '--delay', '120', 'reading the'),
                     lambda: True, settle=2.0)
        self.key('Escape')
        wait_for('the search to close', lambda: not self.a11y.find('全局搜索', 'dialog'))
        titles = lambda: [row.name for row in self.rows()[:3]]  # noqa: E731
        before = titles()
        self.measure('tab_completed', lambda: self.a11y.click('已读完'), lambda: titles() and titles() != before,
                     settle=1.0)
        before = titles()
        self.measure('tab_inbox', lambda: self.a11y.click('收件箱'), lambda: titles() and titles() != before, settle=1.0)
        for name, entry in (('sort_by_time', '时间'), ('sort_by_recommendation', '推荐度')):
            before = titles()
            self.measure(name, lambda entry=entry: (self.click(self.named('排序')), self.click(
                wait_for('the sort menu', lambda: self.named(entry, 'menu item')))),
                lambda: titles() != before, settle=1.0)
        if len(self.rows()) < 3:
            # The recommendation order folds its low group away, which may leave no row: open it.
            self.click(wait_for('the low-recommendation group', lambda: self.named('低推荐度')))
            wait_for('rows', lambda: len(self.rows()) >= 3)
        rows = self.rows()
        self.measure('scroll', lambda: [self.desktop.xdotool('mousemove', *self.a11y.centre(rows[1]), 'click',
                                                             '--repeat', '10', '--delay', '50', '5')],
                     lambda: True, settle=1.5)
        self.a11y.click('搜索文章')
        self.measure('typing', lambda: self.desktop.xdotool('type', '--delay', '120', 'the'), lambda: True, settle=2.0)
        self.counters['rss_MB'] = round(status_megabytes(pid, 'VmRSS'))
        self.counters['rss_anon_MB'] = round(status_megabytes(pid, 'RssAnon'))
        self.counters['web_engine_rss_MB'] = round(sum(status_megabytes(child, 'VmRSS') for child in descendants(pid)))
        start = time.monotonic()
        self.key('ctrl+q')
        wait_for('the program to end', lambda: not self.desktop.program_running(), timeout=120, interval=0.01)
        self.counters['quit_ms'] = round(1000 * (time.monotonic() - start))

    def second_start(self):
        self.start()
        pid = self.desktop.app.pid
        wait_for('the library', lambda: self.a11y.find('收件箱'))
        # Settled: the window has drawn and its start-up work is done, a second without work.
        last = cpu_seconds(pid)
        while True:
            time.sleep(1.0)
            now = cpu_seconds(pid)
            if now - last < 0.05:
                break
            last = now
        start = cpu_seconds(pid)
        time.sleep(20)
        self.counters['idle_cpu_s'] = round(cpu_seconds(pid) - start, 2)
        self.counters['idle_rss_MB'] = round(status_megabytes(pid, 'VmRSS'))
        self.key('ctrl+q')
        wait_for('the program to end', lambda: not self.desktop.program_running(), timeout=120)


def prepare_library(desktop, generator, articles, previous_version):
    # The program makes its folders on a first start offscreen; the library then takes the
    # database's place.
    env = dict(desktop.env, QT_QPA_PLATFORM='offscreen', QTWEBENGINE_DISABLE_SANDBOX='1')
    made = subprocess.Popen([desktop.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    def database_file():
        for folder, _, files in os.walk(desktop.home):
            if 'larkspan.sqlite' in files:
                return [os.path.join(folder, 'larkspan.sqlite')]
        return None
    found = wait_for('the program\'s database', database_file, timeout=120)
    time.sleep(1)
    made.terminate()
    made.wait()
    database = found[0]
    for suffix in ('', '-wal', '-shm'):
        if os.path.exists(database + suffix):
            os.remove(database + suffix)
    command = [generator] + (['--last-migration', 'v14_article_score_components'] if previous_version else [])
    subprocess.run(command + ['--knowledge-every', '5', database, str(articles)], check=True, stdout=subprocess.DEVNULL)
    return database


def in_a_namespace_of_its_own():
    """Runs this script again in a network namespace with only loopback, inside a private session."""
    if os.environ.get('LS_REAL_PROGRAM_BENCH_NETNS'):
        subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=False)
        return None
    if os.geteuid() != 0 or shutil.which('unshare') is None:
        print('needs root and unshare for a network namespace of its own', file=sys.stderr)
        return 1
    session = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'support', 'keyring-session')
    env = dict(os.environ, LS_REAL_PROGRAM_BENCH_NETNS='1')
    return subprocess.run(['unshare', '-n', '--', session, sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                          env=env).returncode


def main():
    contained = in_a_namespace_of_its_own()
    if contained is not None:
        return contained
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('generator', help='build/realistic_library/ls_realistic_library')
    parser.add_argument('--articles', type=int, default=10000)
    parser.add_argument('--previous-version', action='store_true')
    parser.add_argument('--json')
    args = parser.parse_args()
    for tool in ('Xvfb', 'xdotool'):
        if shutil.which(tool) is None:
            print(f'missing {tool}: run scripts/bootstrap', file=sys.stderr)
            return 1
    folder = tempfile.mkdtemp(prefix='ls-real-program.')
    desktop = None
    status = 0
    try:
        desktop = Desktop(args.program, None, folder)
        bench = Bench(desktop, Accessibility(desktop))
        prepare_library(desktop, os.path.abspath(args.generator), args.articles, args.previous_version)
        try:
            bench.first_start(args.previous_version)
            bench.second_start()
        except Failure as failure:
            print(f'FAILED: {failure}\nwhat shows:\n{bench.a11y.dump()}', file=sys.stderr)
            print('\n'.join(desktop.log().splitlines()[-30:]), file=sys.stderr)
            status = 1
        bench.counters['articles'] = args.articles
        bench.counters['load_average'] = round(os.getloadavg()[0], 1)
        print(json.dumps(bench.counters, ensure_ascii=False))
        if args.json:
            with open(args.json, 'w') as out:
                json.dump(bench.counters, out, ensure_ascii=False, indent=1)
    finally:
        if desktop is not None:
            desktop.close()
        shutil.rmtree(folder, ignore_errors=True)
    return status


if __name__ == '__main__':
    sys.exit(main())
