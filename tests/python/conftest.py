import os
import sys

# The package from the source tree unless PYTHONPATH already names one.
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python"))
