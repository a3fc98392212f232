"""Reading Calvane's log lines back for the timed scripts in bench/."""
import re
from datetime import datetime

LINE = re.compile(r'^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})\d*\s+\[[^\]]*\] \[([^\]]*)\] (.*)$')


def events(path):
    """The log's lines as (milliseconds since the epoch, logger, message), in file order."""
    out = []
    for text in open(path, encoding='utf-8', errors='replace'):
        m = LINE.match(text.rstrip('\n'))
        if m:
            t = datetime.strptime(m.group(1), '%Y-%m-%d %H:%M:%S.%f').timestamp() * 1000
            out.append((t, m.group(2), m.group(3)))
    return out
