#!/usr/bin/python3
# The real program on a real X display: starts it on a private Xvfb display (the xcb platform,
# not offscreen) in a throwaway home, optionally under a window manager, and opens every window,
# sheet and panel through its menu item, button or shortcut as a user would. Fails when one does
# not show, does not stay on screen for 2 s or does not close again, or when the program's log
# holds a QML error. Controls are found through the desktop accessibility tree by the names a
# screen reader hears, and clicked and typed to with xdotool. Last, under a window manager, a focus
# round is left with F11, which must end it.
#
#   real_display_smoke.py PROGRAM [--window-manager openbox] [--picture FILE.png]
#
# With --picture it also keeps a picture of the main window as the first start leaves it, over the
# sample articles the onboarding makes (scripts/readme-picture makes the README's this way).
# Run it inside a private D-Bus session with an unlocked keyring (tests/support/keyring-session).
# Needs Xvfb, xdotool, at-spi2-core, python3-pyatspi, for the variant openbox and xprop (x11-utils),
# and for the picture ImageMagick: scripts/bootstrap installs them.
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# How long a window must stay: the failure this catches is a window that is mapped and then
# destroyed again, so the check looks once more after the period instead of racing a clock.
STAY_SECONDS = 2.0
# Generous limits for things to appear on a busy machine; a passing run waits far less.
APPEAR_SECONDS = 60.0
START_SECONDS = 120.0

# What the program's log must never hold.
QML_ERRORS = re.compile(r'is not installed|Failed to load|ReferenceError|TypeError|Binding loop detected')


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=APPEAR_SECONDS, interval=0.2):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f'timed out after {timeout:.0f} s waiting for {what}')
        time.sleep(interval)


class Desktop:
    """The private display, its session services and the program, all ended on close."""

    def __init__(self, program, window_manager, folder):
        self.program = os.path.abspath(program)
        self.folder = folder
        self.children = []
        self.home = os.path.join(folder, 'home')
        runtime = os.path.join(folder, 'run')
        os.makedirs(self.home)
        os.makedirs(runtime, mode=0o700)
        self.log_path = os.path.join(folder, 'program.log')
        self.env = dict(os.environ)
        for name in ('QT_QPA_PLATFORM', 'WAYLAND_DISPLAY', 'QT_ACCESSIBILITY', 'AT_SPI_BUS_ADDRESS'):
            self.env.pop(name, None)
        self.env.update({
            'HOME': self.home,
            'XDG_CONFIG_HOME': os.path.join(self.home, '.config'),
            'XDG_DATA_HOME': os.path.join(self.home, '.local', 'share'),
            'XDG_CACHE_HOME': os.path.join(self.home, '.cache'),
            'XDG_RUNTIME_DIR': runtime,
            'LANG': 'C.UTF-8',
        })
        self.window_manager = window_manager
        self.display = self._start_display()
        self.env['DISPLAY'] = self.display
        # The accessibility bus of this session, which the toolkit finds through the session bus.
        self._spawn(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'])
        if window_manager:
            self._spawn([window_manager, '--sm-disable'])
            # A window manager that follows the desktop conventions names the current desktop.
            wait_for(f'{window_manager} to manage the display', lambda: self.xdotool('get_desktop') is not None,
                     timeout=START_SECONDS)

    def _spawn(self, command, **kwargs):
        kwargs.setdefault('stdout', subprocess.DEVNULL)
        kwargs.setdefault('stderr', subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL, **kwargs)
        self.children.append(process)
        return process

    def _start_display(self):
        # Xvfb picks a free display number itself and writes it to the pipe, so that parallel
        # runs never collide. It keeps its state when its last client leaves (-noreset) rather than
        # starting over between the short-lived clients of the run; its log tells why it ended.
        read_end, write_end = os.pipe()
        self.display_log_path = os.path.join(self.folder, 'xvfb.log')
        self.server = self._spawn(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1000x24',
                                   '-nolisten', 'tcp', '-noreset'],
                                  pass_fds=(write_end,), stderr=open(self.display_log_path, 'wb'))
        os.close(write_end)
        number = b''
        with os.fdopen(read_end, 'rb') as pipe:
            while not number.endswith(b'\n'):
                chunk = pipe.read(1)
                if not chunk:
                    raise Failure('Xvfb ended before it named its display')
                number += chunk
        return ':' + number.decode().strip()

    def start_program(self):
        env = dict(self.env)
        env.update({'QT_QPA_PLATFORM': 'xcb', 'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
                    # Chromium's sandbox cannot start as root, which CI may be.
                    'QTWEBENGINE_DISABLE_SANDBOX': '1'})
        log = open(self.log_path, 'wb')
        self.app = subprocess.Popen([self.program], env=env, cwd=self.home, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT)
        self.children.append(self.app)

    def program_running(self):
        return self.app.poll() is None

    def display_running(self):
        return self.server.poll() is None

    def xdotool(self, *args):
        done = subprocess.run(['xdotool', *args], env=self.env, capture_output=True, text=True)
        return done.stdout if done.returncode == 0 else None

    def mapped_windows(self, title):
        """X windows that are mapped and viewable whose title is exactly `title`."""
        found = self.xdotool('search', '--onlyvisible', '--name', '^' + re.escape(title) + '$')
        return found.split() if found else []

    def full_screen(self, window):
        """Whether the window manager shows the window in full screen."""
        done = subprocess.run(['xprop', '-id', window, '_NET_WM_STATE'], env=self.env, capture_output=True, text=True)
        return done.returncode == 0 and '_NET_WM_STATE_FULLSCREEN' in done.stdout

    def window_pixels(self, window):
        done = subprocess.run(['import', '-window', window, 'ppm:-'], env=self.env, capture_output=True)
        return done.stdout if done.returncode == 0 else None

    def save_window_picture(self, window, path):
        # Without time stamps, so that a picture of an unchanged window is the same file.
        subprocess.run(['import', '-window', window, '-strip', '-define', 'png:exclude-chunks=date,time',
                        'png:' + os.path.abspath(path)], env=self.env, check=True)

    def log(self):
        with open(self.log_path, 'rb') as file:
            return file.read().decode('utf-8', 'replace')

    def display_log(self):
        with open(self.display_log_path, 'rb') as file:
            return file.read().decode('utf-8', 'replace')

    def close(self):
        for process in reversed(self.children):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.children):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class Accessibility:
    """The program's accessible tree, as a screen reader sees it."""

    def __init__(self, desktop):
        for name in ('DISPLAY', 'DBUS_SESSION_BUS_ADDRESS'):
            if name in desktop.env:
                os.environ[name] = desktop.env[name]
        import pyatspi  # reads the session's bus from the environment when first imported
        self.atspi = pyatspi
        self.desktop = desktop

    def application(self):
        try:
            for app in self.atspi.Registry.getDesktop(0):
                if app is not None and app.name == 'Larkspan':
                    return app
        except Exception:
            pass
        return None

    def _showing(self, node):
        try:
            states = node.getState()
            return states.contains(self.atspi.STATE_SHOWING) and states.contains(self.atspi.STATE_VISIBLE)
        except Exception:
            return False

    def _walk(self, node, depth=0):
        # Only showing nodes: what is hidden hides its children too.
        if node is None or depth > 80 or not self._showing(node):
            return
        yield depth, node
        try:
            count = node.childCount
        except Exception:
            return
        for index in range(count):
            try:
                child = node.getChildAtIndex(index)
            except Exception:
                continue
            yield from self._walk(child, depth + 1)

    def _nodes(self):
        app = self.application()
        if app is None:
            return
        for index in range(app.childCount):
            try:
                frame = app.getChildAtIndex(index)
            except Exception:
                continue
            yield from self._walk(frame)

    def find(self, name, role=None):
        for _, node in self._nodes():
            try:
                if node.name == name and (role is None or node.getRoleName() == role):
                    return node
            except Exception:
                continue
        return None

    def find_role(self, role):
        for _, node in self._nodes():
            try:
                if node.getRoleName() == role:
                    return node
            except Exception:
                continue
        return None

    def frames(self):
        return [node.name for depth, node in self._nodes() if depth == 0]

    def dump(self):
        lines = []
        for depth, node in self._nodes():
            try:
                if node.name:
                    lines.append('  ' * depth + f'{node.getRoleName()}: {node.name}')
            except Exception:
                continue
        return '\n'.join(lines)

    def centre(self, node):
        extents = node.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        return str(extents.x + extents.width // 2), str(extents.y + extents.height // 2)

    def click(self, name, role=None):
        node = wait_for(f'a showing control named "{name}"', lambda: self.find(name, role))
        self.desktop.xdotool('mousemove', *self.centre(node), 'sleep', '0.1', 'click', '1')

    def scroll_until(self, area, name):
        """Turns the wheel over the area until a control of that name shows."""
        def turned():
            found = self.find(name)
            if not found:
                self.desktop.xdotool('mousemove', *self.centre(area), 'click', '--repeat', '3', '5')
            return found
        return wait_for(f'"{name}" to scroll into view', turned, interval=0.3)


SETTINGS_TITLE = '栖铃 设置'
# The growth point that starts a focus round (with the timed round on or off), and the name it
# has while a finished round waits to be seen.
GROWTH_POINT_NAMES = ('静心读 25 分钟，看看谁会来', '静心读 50 分钟，看看谁会来', '翻到末页，看看谁会来')
UNREVEALED_ENCOUNTER = '有未揭晓的相遇，点击看看'
# A control of the browser extension's set-up block, in the settings and in the onboarding.
EXTENSION_SETUP = '重新检查'

# Each thing on screen the run opens: how a user opens it, what shows while it is open (an
# accessible name, or an X window by its title), and how the user closes it. Actions are
# ('key', keys) to the main window or ('click', [names in order]).
SURFACES = [
    ('notes drawer', ('key', 'ctrl+shift+n'), ('dialog', '笔记 / 摘抄'), ('key', 'Escape')),
    ('highlight library', ('click', ['摘抄库']), ('dialog', '摘抄库'), ('key', 'Escape')),
    ('global search', ('key', 'ctrl+k'), ('dialog', '全局搜索'), ('key', 'Escape')),
    ('Ask-AI drawer', ('key', 'ctrl+shift+a'), ('showing', '关闭问 AI'), ('click', ['关闭 (Esc)'])),
    ('knowledge export', ('key', 'ctrl+shift+e'), ('dialog', '沉淀到 Obsidian'), ('key', 'Escape')),
    ('reading statistics', ('click', ['更多阅读动作', '阅读统计']), ('dialog', '阅读统计'), ('key', 'Escape')),
    ('recently removed', ('click', ['更多阅读动作', '最近移除']), ('dialog', '最近移除'), ('key', 'Escape')),
    ('import diagnostics', ('click', ['更多阅读动作', '导入记录']), ('dialog', '导入记录'), ('key', 'Escape')),
    ('onboarding', ('click', ['帮助', '重新打开首次运行引导']), ('dialog', '欢迎使用栖铃'), ('click', ['跳过引导'])),
    ('diagnostic report', ('click', ['帮助', '导出脱敏诊断报告…']), ('dialog', '脱敏诊断报告'), ('click', ['完成'])),
]


class Run:
    def __init__(self, desktop, a11y):
        self.desktop = desktop
        self.a11y = a11y
        self.main_title = None
        self.started = time.monotonic()

    def step(self, text):
        print(f'[{time.monotonic() - self.started:6.1f}s] {text}', flush=True)

    def main_window(self):
        windows = self.desktop.mapped_windows(self.main_title)
        return windows[0] if windows else None

    def act(self, action, window=None):
        kind, arg = action
        if kind in ('key', 'key-window'):
            target = window if kind == 'key-window' and window else self.main_window()
            if target is None:
                raise Failure('the main window is not mapped')
            # Keys go where the keyboard focus is, as a user's do: to the window given the focus.
            self.desktop.xdotool('windowfocus', target)
            self.desktop.xdotool('key', '--clearmodifiers', arg)
        elif kind == 'click':
            for name in arg:
                self.a11y.click(name)
        else:
            raise ValueError(kind)

    def shown(self, marker):
        """What stands for the marker on screen now, or None."""
        kind, arg = marker
        if kind == 'window':
            windows = self.desktop.mapped_windows(arg)
            return windows[0] if windows and self.a11y.find(arg, 'frame') else None
        if kind == 'dialog':
            return self.a11y.find(arg, 'dialog')
        return self.a11y.find(arg)

    def check_stays(self, name, marker):
        """Waits for the marker, then fails unless it is still there after the period."""
        first = wait_for(f'the {name} to show', lambda: self.shown(marker))
        time.sleep(STAY_SECONDS)
        if not self.shown(marker):
            raise Failure(f'the {name} showed and did not stay ({STAY_SECONDS:.0f} s)')
        if not self.desktop.program_running():
            raise Failure(f'the program ended while the {name} was open')
        return first

    def surface(self, name, open_action, marker, close_action):
        self.step(f'open the {name}')
        self.act(open_action)
        shown = self.check_stays(name, marker)
        self.act(close_action, window=shown if marker[0] == 'window' else None)
        wait_for(f'the {name} to close', lambda: not self.shown(marker))
        if self.main_window() is None:
            raise Failure(f'the main window is gone after the {name} closed')

    def settings(self):
        self.step('open the settings window')
        self.act(('key', 'ctrl+comma'))
        marker = ('window', SETTINGS_TITLE)
        window = self.check_stays('settings window', marker)
        # The browser extension's set-up block sits further down, under "导入来源".
        self.step('the extension set-up in the settings')
        self.a11y.scroll_until(self.a11y.find(SETTINGS_TITLE, 'frame'), EXTENSION_SETUP)
        self.check_stays('extension set-up in the settings', ('showing', EXTENSION_SETUP))
        if not self.shown(marker):
            raise Failure('the settings window closed while scrolling')
        self.act(('key-window', 'Escape'), window=window)
        wait_for('the settings window to close', lambda: not self.shown(marker))

    def first_start(self):
        self.step('start the program in a fresh home')
        self.desktop.start_program()
        def frames():
            if not self.desktop.program_running():
                raise Failure(f'the program ended at its start (status {self.desktop.app.returncode})')
            return self.a11y.frames()
        frames = wait_for('the main window', frames, timeout=START_SECONDS)
        self.main_title = frames[0]
        wait_for('the main window to be mapped', self.main_window)
        # The first start greets with the onboarding, which makes the samples the rest opens.
        self.step('the onboarding of the first start')
        self.check_stays('first start onboarding', ('dialog', '欢迎使用栖铃'))
        self.a11y.click('下一步')
        self.step('the extension set-up in the onboarding')
        self.check_stays('extension set-up in the onboarding', ('showing', EXTENSION_SETUP))
        for _ in range(2):
            self.a11y.click('下一步')
        self.a11y.click('打开示例并试试问 AI')
        wait_for('the sample article in the reader', lambda: self.a11y.find('更多阅读动作'))
        wait_for('the onboarding to close', lambda: not self.a11y.find('欢迎使用栖铃', 'dialog'))

    def reader_context_menu(self):
        # The article page is the web engine's; a secondary click there must not bring up the
        # engine's own page menu. The page lies below the reader's top bar.
        self.step('a secondary click on the article page')
        more = self.a11y.find('更多阅读动作')
        focus = self.a11y.find('专注阅读')
        if more is None or focus is None:
            raise Failure('the reader\'s top bar is not showing')
        right, top = (int(value) for value in self.a11y.centre(more))
        left = int(self.a11y.centre(focus)[0])
        self.desktop.xdotool('mousemove', str((left + right) // 2), str(top + 150), 'click', '3')
        time.sleep(STAY_SECONDS)
        menu = self.a11y.find_role('menu item')
        if menu is not None:
            raise Failure(f'a secondary click on the article page opened a menu ("{menu.name}")')

    def menus_after_escape(self):
        # A menu left with Escape while the pointer rests on its title leaves the bar as it was:
        # pointing at another title opens nothing, and a click on it opens its menu.
        self.step('a menu left with Escape, then another menu')
        self.act(('click', ['帮助']))
        wait_for('the help menu', lambda: self.a11y.find('重新打开首次运行引导'))
        self.act(('key', 'Escape'))
        wait_for('the help menu to close', lambda: not self.a11y.find('重新打开首次运行引导'))
        self.desktop.xdotool('mousemove', *self.a11y.centre(self.a11y.find('文件')))
        time.sleep(STAY_SECONDS)
        if self.a11y.find('关闭窗口'):
            raise Failure('pointing at 文件 after a menu was left with Escape opened its menu')
        self.act(('click', ['文件']))
        self.check_stays('file menu', ('showing', '关闭窗口'))
        self.act(('key', 'Escape'))
        wait_for('the file menu to close', lambda: not self.a11y.find('关闭窗口'))

    def export_dialog(self):
        # The report's "导出为文件…" opens a file dialog, which Qt builds from QML modules of its own.
        self.step('the diagnostic report\'s file dialog')
        self.act(('click', ['帮助', '导出脱敏诊断报告…']))
        self.a11y.click('生成报告')
        wait_for('the report', lambda: self.a11y.find('导出为文件…'))
        self.a11y.click('导出为文件…')
        # Qt's own dialog, titled as the app asks; its buttons speak the language of Qt's
        # translations where those are installed.
        marker = ('dialog', '导出脱敏诊断报告')
        self.check_stays('export file dialog', marker)
        self.a11y.click(wait_for('the dialog\'s cancel button',
                                 lambda: next((name for name in ('取消', 'Cancel') if self.a11y.find(name)), None)))
        wait_for('the file dialog to close', lambda: not self.shown(marker))
        self.a11y.click('完成')
        wait_for('the report to close', lambda: not self.shown(('dialog', '脱敏诊断报告')))

    def focus_round_left_by_f11(self):
        # A focus round puts the window in full screen; F11 takes it out, as the window manager or
        # Escape would, and leaving the round's full screen by any road ends the round (a failed
        # round waits behind the growth point, whose name then says so).
        self.step('a focus round left with F11')
        start = wait_for('the growth point', lambda: next(
            (node for node in (self.a11y.find(name) for name in GROWTH_POINT_NAMES) if node), None))
        self.desktop.xdotool('mousemove', *self.a11y.centre(start), 'click', '1')
        wait_for('the round to start', lambda: not any(self.a11y.find(name) for name in GROWTH_POINT_NAMES))
        wait_for('the round\'s full screen', lambda: self.desktop.full_screen(self.main_window()))
        self.act(('key', 'F11'))
        wait_for('the round to end', lambda: self.a11y.find(UNREVEALED_ENCOUNTER))
        self.a11y.click(UNREVEALED_ENCOUNTER)
        self.a11y.click('关闭专注结果')
        wait_for('the round\'s result to close', lambda: not self.a11y.find('关闭专注结果'))

    def picture(self, path):
        # The article page draws a moment after the reader shows: the picture is taken once the
        # window has looked the same for a while, with the pointer away from every control.
        self.step(f'a picture of the main window over the samples: {path}')
        self.desktop.xdotool('mousemove', '1599', '999')
        window = self.main_window()
        seen = []

        def settled():
            seen.append(self.desktop.window_pixels(window))
            return len(seen) >= 3 and seen[-1] is not None and seen[-1] == seen[-2] == seen[-3]
        wait_for('the main window to settle', settled, interval=1.0)
        self.desktop.save_window_picture(window, path)

    def quit(self):
        self.step('quit with Ctrl+Q')
        self.act(('key', 'ctrl+q'))
        wait_for('the program to end', lambda: not self.desktop.program_running(), timeout=START_SECONDS)

    def run(self, picture=None):
        self.first_start()
        if picture:
            self.picture(picture)
        self.reader_context_menu()
        self.settings()
        for name, open_action, marker, close_action in SURFACES:
            self.surface(name, open_action, marker, close_action)
        self.menus_after_escape()
        self.export_dialog()
        # Full screen is the window manager's to give.
        if self.desktop.window_manager:
            self.focus_round_left_by_f11()
        self.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('--window-manager')
    parser.add_argument('--picture', help='a PNG of the main window with the first start\'s sample article')
    args = parser.parse_args()
    tools = (['Xvfb', 'xdotool'] + ([args.window_manager, 'xprop'] if args.window_manager else []) +
             (['import'] if args.picture else []))
    for tool in tools:
        if shutil.which(tool) is None:
            print(f'missing {tool}: run scripts/bootstrap', file=sys.stderr)
            return 1
    if 'DBUS_SESSION_BUS_ADDRESS' not in os.environ:
        print('no session bus: run inside tests/support/keyring-session', file=sys.stderr)
        return 1

    folder = tempfile.mkdtemp(prefix='ls-real-display.')
    desktop = None
    status = 0
    try:
        desktop = Desktop(args.program, args.window_manager, folder)
        run = Run(desktop, Accessibility(desktop))
        try:
            run.run(args.picture)
        except Failure as failure:
            print(f'FAILED: {failure}', file=sys.stderr)
            try:
                print('what shows:\n' + run.a11y.dump(), file=sys.stderr)
            except Exception:
                pass
            status = 1
        log = desktop.log()
        errors = [line for line in log.splitlines() if QML_ERRORS.search(line)]
        if errors:
            print('FAILED: the program\'s log holds QML errors:\n  ' + '\n  '.join(errors), file=sys.stderr)
            status = 1
        if status:
            print('the end of the program\'s log:\n' + '\n'.join(log.splitlines()[-40:]), file=sys.stderr)
            print(f'the X server is {"running" if desktop.display_running() else "gone"}; its log:\n'
                  + desktop.display_log(), file=sys.stderr)
    finally:
        if desktop is not None:
            desktop.close()
        shutil.rmtree(folder, ignore_errors=True)
    if status == 0:
        print('every window, sheet and panel opened and stayed')
    return status


if __name__ == '__main__':
    sys.exit(main())
